#!/usr/bin/python3
"""A stand-in for systemd-logind on a private system bus, enough for a headless GNOME Shell:
one seat, one active Wayland session of the running user's, an Inhibit that hands out a pipe,
and the "Can..." questions answered "na". It prints "ready" once it owns
org.freedesktop.login1."""
import os

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BASE = "/org/freedesktop/login1"
PROPS = "org.freedesktop.DBus.Properties"
SESSION_ID = "tarnwick1"
SESSION = BASE + "/session/" + SESSION_ID
USER = BASE + "/user/_%d" % os.getuid()
SEAT = BASE + "/seat/seat0"


class Properties(dbus.service.Object):
    """An object whose properties are a fixed table of one interface."""

    iface = ""
    table = {}

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props()[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.props() if interface in ("", self.iface) else {}

    @dbus.service.method(PROPS, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        raise dbus.exceptions.DBusException("read only", name="org.freedesktop.DBus.Error.PropertyReadOnly")

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    def props(self):
        return dbus.Dictionary(self.table, signature="sv")


class Session(Properties):
    iface = "org.freedesktop.login1.Session"

    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.table = {
            "Id": SESSION_ID, "User": dbus.Struct((dbus.UInt32(os.getuid()), dbus.ObjectPath(USER))),
            "Name": "tarnwick", "Seat": dbus.Struct(("seat0", dbus.ObjectPath(SEAT))), "VTNr": dbus.UInt32(0),
            "Type": "wayland", "Class": "user", "Active": True, "State": "active", "Remote": False,
            "Service": "tarnwick-test", "Desktop": "GNOME", "IdleHint": False, "LockedHint": False,
            "Leader": dbus.UInt32(os.getpid()), "Display": "", "TTY": "",
        }

    @dbus.service.method(iface, in_signature="b", out_signature="")
    def SetLockedHint(self, locked):
        self.table["LockedHint"] = bool(locked)
        self.PropertiesChanged(self.iface, {"LockedHint": bool(locked)}, [])

    @dbus.service.method(iface, in_signature="b", out_signature="")
    def SetIdleHint(self, idle):
        self.table["IdleHint"] = bool(idle)

    @dbus.service.method(iface, in_signature="", out_signature="")
    def Activate(self):
        pass

    @dbus.service.method(iface, in_signature="b", out_signature="")
    def TakeControl(self, force):
        pass

    @dbus.service.method(iface, in_signature="", out_signature="")
    def ReleaseControl(self):
        pass

    @dbus.service.signal(iface, signature="")
    def Lock(self):
        pass

    @dbus.service.signal(iface, signature="")
    def Unlock(self):
        pass


class User(Properties):
    iface = "org.freedesktop.login1.User"

    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.table = {
            "UID": dbus.UInt32(os.getuid()), "GID": dbus.UInt32(os.getgid()), "Name": "tarnwick",
            "Display": dbus.Struct((SESSION_ID, dbus.ObjectPath(SESSION))),
            "Sessions": dbus.Array([dbus.Struct((SESSION_ID, dbus.ObjectPath(SESSION)))], signature="(so)"),
            "State": "active", "IdleHint": False,
        }


class Seat(Properties):
    iface = "org.freedesktop.login1.Seat"

    def __init__(self, bus):
        super().__init__(bus, SEAT)
        self.table = {
            "Id": "seat0", "ActiveSession": dbus.Struct((SESSION_ID, dbus.ObjectPath(SESSION))),
            "CanGraphical": True, "CanTTY": False,
            "Sessions": dbus.Array([dbus.Struct((SESSION_ID, dbus.ObjectPath(SESSION)))], signature="(so)"),
        }


class Manager(Properties):
    iface = "org.freedesktop.login1.Manager"
    table = {"IdleHint": False, "PreparingForSleep": False, "PreparingForShutdown": False, "Docked": False,
             "LidClosed": False, "OnExternalPower": True}

    def __init__(self, bus):
        super().__init__(bus, BASE)
        self.inhibitors = []

    @dbus.service.method(iface, in_signature="s", out_signature="o")
    def GetSession(self, session_id):
        return dbus.ObjectPath(SESSION)

    @dbus.service.method(iface, in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        return dbus.ObjectPath(SESSION)

    @dbus.service.method(iface, in_signature="u", out_signature="o")
    def GetUser(self, uid):
        return dbus.ObjectPath(USER)

    @dbus.service.method(iface, in_signature="u", out_signature="o")
    def GetUserByPID(self, pid):
        return dbus.ObjectPath(USER)

    @dbus.service.method(iface, in_signature="s", out_signature="o")
    def GetSeat(self, seat_id):
        return dbus.ObjectPath(SEAT)

    @dbus.service.method(iface, in_signature="", out_signature="a(susso)")
    def ListSessions(self):
        return [(SESSION_ID, dbus.UInt32(os.getuid()), "tarnwick", "seat0", dbus.ObjectPath(SESSION))]

    @dbus.service.method(iface, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        read_end, write_end = os.pipe()
        self.inhibitors.append(read_end)  # held until the caller closes its end
        fd = dbus.types.UnixFd(write_end)
        os.close(write_end)
        return fd

    @dbus.service.signal(iface, signature="b")
    def PrepareForSleep(self, start):
        pass

    @dbus.service.signal(iface, signature="b")
    def PrepareForShutdown(self, start):
        pass


def answer_na(name):
    def method(self):
        return "na"
    method.__name__ = name
    return dbus.service.method(Manager.iface, in_signature="", out_signature="s")(method)


for question in ("CanPowerOff", "CanReboot", "CanSuspend", "CanHibernate", "CanHybridSleep",
                 "CanSuspendThenHibernate", "CanRebootToBootLoaderMenu", "CanRebootToFirmwareSetup"):
    setattr(Manager, question, answer_na(question))

DBusGMainLoop(set_as_default=True)
bus = dbus.SystemBus()
objects = [Manager(bus), Session(bus, SESSION), Session(bus, BASE + "/session/self"), Seat(bus),
           User(bus, USER), User(bus, BASE + "/user/self")]
name = dbus.service.BusName("org.freedesktop.login1", bus)
print("ready", flush=True)
GLib.MainLoop().run()
