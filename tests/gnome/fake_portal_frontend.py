#!/usr/bin/python3
"""A stand-in for xdg-desktop-portal's RemoteDesktop interface at version 2 (Debian 12's portal
offers version 1, without persistence), for the tests of the kept grant: it grants every request
at once, hands out the restore token TARNWICK_FAKE_TOKEN (default "token-1"), and appends what
each SelectDevices asked, and each session closed ("Close"), to TARNWICK_PORTAL_LOG;
org.tarnwick.Test.SetSilent(true) makes it take requests without ever answering them. It prints
"ready" once it owns its name."""
import os

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
IFACE = "org.freedesktop.portal.RemoteDesktop"
LOG = os.environ["TARNWICK_PORTAL_LOG"]
TOKEN = os.environ.get("TARNWICK_FAKE_TOKEN", "token-1")


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    @dbus.service.method("org.freedesktop.portal.Session", in_signature="", out_signature="")
    def Close(self):
        with open(LOG, "a") as log:
            log.write("Close\n")
        self.remove_from_connection()


class Frontend(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.bus = bus
        self.silent = False

    @dbus.service.method("org.tarnwick.Test", in_signature="b", out_signature="")
    def SetSilent(self, silent):
        self.silent = bool(silent)

    def answer(self, sender, options, results):
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), options["handle_token"])
        if self.silent:
            return dbus.ObjectPath(path)
        request = Request(self.bus, path)
        GLib.idle_add(lambda: (request.Response(dbus.UInt32(0), results), request.remove_from_connection()) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(IFACE, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender=None):
        session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"), options["session_handle_token"])
        if not self.silent:
            Session(self.bus, session)
        return self.answer(sender, options, {"session_handle": dbus.String(session)})

    @dbus.service.method(IFACE, in_signature="oa{sv}", out_signature="o", sender_keyword="sender")
    def SelectDevices(self, session, options, sender=None):
        with open(LOG, "a") as log:
            log.write("SelectDevices types=%d persist_mode=%d restore_token=%s\n" % (
                int(options.get("types", 0)), int(options.get("persist_mode", 0)),
                str(options.get("restore_token", "none"))))
        return self.answer(sender, options, {})

    @dbus.service.method(IFACE, in_signature="osa{sv}", out_signature="o", sender_keyword="sender")
    def Start(self, session, parent_window, options, sender=None):
        return self.answer(sender, options, {"devices": dbus.UInt32(2), "restore_token": dbus.String(TOKEN)})

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == IFACE and prop == "version":
            return dbus.UInt32(2)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.InvalidArgs")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    frontend = Frontend(bus)
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del frontend, name


if __name__ == "__main__":
    main()
