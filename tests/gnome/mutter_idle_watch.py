#!/usr/bin/python3
"""Watches Mutter's idle time from outside, through its idle monitor's watches, and prints one
line per event with the wall-clock time: "<t> idle <ms>" when the session has been idle for
1000 ms or for the limit given, and "<t> resumed" at the first input after a second of quiet.
It is also the user's hand: each line "move" on its input moves the pointer through a remote
desktop session of its own with Mutter, and "<t> moved" follows once Mutter has it.
Prints "ready" once the watches are set."""
import sys
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
monitor = dbus.Interface(bus.get_object("org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core"),
                         "org.gnome.Mutter.IdleMonitor")
limit = int(sys.argv[1])
watches = {}


def say(line):
    print("%.3f %s" % (time.time(), line), flush=True)


def fired(watch_id):
    what = watches.get(int(watch_id))
    if what is None:
        return
    if what == "resumed":  # a user-active watch fires once
        del watches[int(watch_id)]
    say(what)
    if what == "idle 1000":
        watches[int(monitor.AddUserActiveWatch())] = "resumed"


monitor.connect_to_signal("WatchFired", fired)
watches[int(monitor.AddIdleWatch(dbus.UInt64(1000)))] = "idle 1000"
watches[int(monitor.AddIdleWatch(dbus.UInt64(limit)))] = "idle %d" % limit
remote = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop"),
                        "org.gnome.Mutter.RemoteDesktop")
hand = dbus.Interface(bus.get_object("org.gnome.Mutter.RemoteDesktop", remote.CreateSession()),
                      "org.gnome.Mutter.RemoteDesktop.Session")
hand.Start()
step = [1.0]


def command(source, condition):
    line = sys.stdin.readline()
    if not line:
        return False
    if line.strip() == "move":
        hand.NotifyPointerMotionRelative(step[0] * 5, 0.0)
        step[0] = -step[0]
        monitor.GetIdletime()  # Mutter handled the motion before it answers this
        say("moved")
    return True


GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
print("ready", flush=True)
GLib.MainLoop().run()
