#!/usr/bin/python3
"""The tests' own RemoteDesktop portal backend (org.freedesktop.impl.portal.RemoteDesktop)
for xdg-desktop-portal: it answers the consent dialog as TARNWICK_PORTAL_ANSWER says
("grant", the default, or "deny") without showing anything, and forwards pointer motion to
Mutter's own RemoteDesktop service, so that Mutter counts it as input. The tests end remote
control as GNOME's top bar does through org.tarnwick.Test.EndRemoteControl. It prints "ready" once
it owns its bus name, and appends each request it handles to TARNWICK_PORTAL_LOG."""
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.impl.portal.desktop.tarnwicktest"
IMPL = "org.freedesktop.impl.portal.RemoteDesktop"
ANSWER = os.environ.get("TARNWICK_PORTAL_ANSWER", "grant")
LOG = os.environ.get("TARNWICK_PORTAL_LOG")


def note(line):
    if LOG:
        with open(LOG, "a") as log:
            log.write(line + "\n")


class Session(dbus.service.Object):
    """The backend's session object; its Mutter session is made when the session starts."""

    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.bus = bus
        self.mutter = None
        self.closed = False

    def start_mutter(self):
        remote = self.bus.get_object("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
        path = remote.CreateSession(dbus_interface="org.gnome.Mutter.RemoteDesktop")
        self.mutter = dbus.Interface(self.bus.get_object("org.gnome.Mutter.RemoteDesktop", path),
                                     "org.gnome.Mutter.RemoteDesktop.Session")
        self.mutter.Start()

    @dbus.service.method("org.freedesktop.impl.portal.Session", in_signature="", out_signature="")
    def Close(self):
        note("Close")
        self.closed = True
        if self.mutter is not None:
            self.mutter.Stop()
            self.mutter = None
        self.remove_from_connection()

    @dbus.service.signal("org.freedesktop.impl.portal.Session", signature="")
    def Closed(self):
        pass


class Backend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.bus = bus
        self.sessions = {}

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        note("CreateSession")
        self.sessions[str(session_handle)] = Session(self.bus, session_handle)
        return 0, {"session_id": dbus.String(str(session_handle))}

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def SelectDevices(self, handle, session_handle, app_id, options):
        note("SelectDevices types=%d persist_mode=%d restore=%s" % (
            int(options.get("types", 0)), int(options.get("persist_mode", 0)),
            "yes" if "restore_data" in options else "no"))
        return 0, {}

    @dbus.service.method(IMPL, in_signature="oossa{sv}", out_signature="ua{sv}")
    def Start(self, handle, session_handle, app_id, parent_window, options):
        note("Start " + ANSWER)
        if ANSWER != "grant":
            return 1, {}
        self.sessions[str(session_handle)].start_mutter()
        results = {"devices": dbus.UInt32(2)}
        results["persist_mode"] = dbus.UInt32(2)
        results["restore_data"] = dbus.Struct(("tarnwicktest", dbus.UInt32(1), dbus.String("pointer", variant_level=1)),
                                              signature="suv")
        return 0, results

    @dbus.service.method(IMPL, in_signature="oa{sv}dd", out_signature="")
    def NotifyPointerMotion(self, session_handle, options, dx, dy):
        session = self.sessions.get(str(session_handle))
        if session is not None and session.mutter is not None:
            session.mutter.NotifyPointerMotionRelative(dx, dy)

    @dbus.service.method("org.tarnwick.Test", in_signature="", out_signature="u")
    def EndRemoteControl(self):
        """What GNOME's top bar does: each session's remote control ends, and the portal is told."""
        note("EndRemoteControl")
        ended = 0
        for session in list(self.sessions.values()):
            if session.closed:
                continue  # its client closed it earlier
            if session.mutter is not None:
                session.mutter.Stop()
                session.mutter = None
            session.Closed()
            session.closed = True
            session.remove_from_connection()
            ended += 1
        self.sessions.clear()
        return ended

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if prop == "version":
            return dbus.UInt32(2)
        if prop == "AvailableDeviceTypes":
            return dbus.UInt32(3)
        raise dbus.exceptions.DBusException("no such property " + prop)

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(2), "AvailableDeviceTypes": dbus.UInt32(3)}


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    backend = Backend(bus)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del backend, name


if __name__ == "__main__":
    sys.exit(main())
