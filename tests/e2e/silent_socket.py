#!/usr/bin/env python3
"""A socket that takes every connection and never says a word: a compositor or
an X display that has stopped answering (a display that an ended ssh
connection forwarded, say). Prints "ready NAME" once it listens, NAME being
what names it for a client, and holds every connection open until killed.

  silent_socket.py unix PATH    a Unix socket at PATH (a WAYLAND_DISPLAY)
  silent_socket.py x11          an X display over TCP on this machine; NAME is
                                its DISPLAY, 127.0.0.1:N
  silent_socket.py x11-gone     the DISPLAY of such a display that has gone
                                (nothing listens there any more); then ends
"""
import os
import socket
import sys


def tcp_display():
    """A listening socket on the first free X display port from 6150, and its number."""
    for number in range(150, 400):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            listener.bind(("127.0.0.1", 6000 + number))
            listener.listen(16)
            return listener, number
        except OSError:
            listener.close()
    sys.exit("no free X display port")


def main():
    kind = sys.argv[1]
    if kind == "unix":
        path = sys.argv[2]
        if os.path.exists(path):
            os.unlink(path)
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        listener.bind(path)
        listener.listen(16)
        name = path
    else:
        listener, number = tcp_display()
        name = "127.0.0.1:%d" % number
        if kind == "x11-gone":
            listener.close()
            print("ready " + name, flush=True)
            return
    print("ready " + name, flush=True)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)  # never read, never answered, never closed


main()
