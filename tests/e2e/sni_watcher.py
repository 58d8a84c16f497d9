#!/usr/bin/python3
"""A tray host of the tests' own for StatusNotifierItems: it owns
org.kde.StatusNotifierWatcher on the session bus, counts itself as the host,
and for every item that registers prints one line once it has read the item's
icon from it:
    item <bus name> <object path> id=<Id> status=<Status> icon=<width>x<height>
Prints "ready" once it owns the watcher's name. With --host-later the watcher
first runs without a host, as a desktop's watcher does before its panel
starts; the host registers when a line "host" arrives on standard input."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPS = "org.freedesktop.DBus.Properties"
# Hosts and items read the watcher's properties through its introspection data.
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, hosted):
        super().__init__(bus, "/StatusNotifierWatcher")
        self._bus = bus
        self._items = []
        self.hosted = hosted

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its bus name, or only its object path on the caller's connection.
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        self._items.append(name + path)
        self.StatusNotifierItemRegistered(name + path)
        GLib.idle_add(self._show, name, path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self._items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.hosted),
            "ProtocolVersion": dbus.Int32(0),
        }

    def _show(self, name, path):
        # What a host draws: the item's id, status and icon pixmap, read from the item itself.
        try:
            props = self._bus.get_object(name, path).GetAll(ITEM, dbus_interface=PROPS)
            pixmaps = props.get("IconPixmap", [])
            size = "x".join(str(int(v)) for v in max(pixmaps, key=lambda p: p[0])[:2]) if pixmaps else "none"
            print(f"item {name} {path} id={props.get('Id', '')} status={props.get('Status', '')} icon={size}",
                  flush=True)
        except dbus.DBusException as error:
            print(f"unreadable {name} {path}: {error.get_dbus_message()}", flush=True)
        return False


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    later = "--host-later" in sys.argv[1:]
    watcher = Watcher(bus, hosted=not later)
    if bus.request_name(WATCHER, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("the watcher's name is taken", file=sys.stderr)
        return 1
    if later:
        def on_line(source, _condition):
            line = source.readline()
            if line.strip() == "host" and not watcher.hosted:
                watcher.hosted = True
                watcher.StatusNotifierHostRegistered()
                print("host registered", flush=True)
            return bool(line)

        GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
    else:
        watcher.StatusNotifierHostRegistered()
    print("ready", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
