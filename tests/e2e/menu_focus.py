#!/usr/bin/python3
"""Watches the accessibility bus and prints the title of each menu row that
gets the keyboard focus, one per line, as a screen reader would announce it.
The harness finds the menu rows by their titles this way. Prints "ready" once
it listens."""
import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def on_focus(event):
    if event.detail1 != 1:  # the focus left this one
        return
    try:
        role = event.source.get_role_name()
        title = event.source.get_name()
    except GLib.Error:  # the row is gone already
        return
    if role.endswith("menu item"):  # plain, check and radio menu items
        print(title, flush=True)


listener = Atspi.EventListener.new(on_focus)
listener.register("object:state-changed:focused")
print("ready", flush=True)
Atspi.event_main()
