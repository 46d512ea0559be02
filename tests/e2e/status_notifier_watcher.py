#!/usr/bin/env python3
"""A desktop's tray host, reduced to what a tray item talks to: the StatusNotifierWatcher.

Run on the test's private session bus before the program starts. It owns
org.kde.StatusNotifierWatcher, says that a host is registered (with --no-host, that none is),
and writes one JSON line per event on standard output. With --refuse-items it answers every
item's registration with an error and lists none, as a watcher does with an item it cannot
take; hosts then show nothing of it.

  {"event": "ready"}
  {"event": "registered", "service": <argument as sent>, "sender": <unique name>, "pid": <int>}
  {"event": "refused", "service": <argument as sent>, "sender": <unique name>, "pid": <int>}
  {"event": "unregistered", "service": <argument as sent>}
  {"event": "host", "registered": <bool>}

SIGUSR1 makes the host leave, SIGUSR2 brings it back; each is announced with the watcher's
StatusNotifierHostUnregistered (as KDE's watcher does) or StatusNotifierHostRegistered signal
before the "host" line. It ends on SIGTERM, and its name goes with it.
"""

import argparse
import json
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"

# python-dbus leaves properties out of its own introspection data, and clients that read the
# watcher through a generated proxy need them there.
INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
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
    <method name="Get">
      <arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/>
      <arg name="values" type="a{sv}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="data" type="s" direction="out"/></method>
  </interface>
</node>
"""


def emit(event, **fields):
    print(json.dumps({"event": event, **fields}), flush=True)


class Watcher(dbus.service.Object):

    def __init__(self, bus, host, refuse_items=False):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.host = host
        self.refuse_items = refuse_items
        self.items = {}  # bus name that must stay on the bus -> argument as registered
        bus.add_signal_receiver(self._owner_changed, "NameOwnerChanged",
                                "org.freedesktop.DBus", "org.freedesktop.DBus",
                                "/org/freedesktop/DBus")

    def _owner_changed(self, name, old_owner, new_owner):
        if new_owner or name not in self.items:
            return
        service = self.items.pop(name)
        emit("unregistered", service=service)
        self.StatusNotifierItemUnregistered(service)

    def _properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(list(self.items.values()), signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        service = str(service)
        # An item names either its bus name or, starting with "/", an object of the sender.
        owner_name = str(sender) if service.startswith("/") else service
        pid = int(self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
                  .GetConnectionUnixProcessID(str(sender),
                                              dbus_interface="org.freedesktop.DBus"))
        if self.refuse_items:
            emit("refused", service=service, sender=str(sender), pid=pid)
            raise dbus.exceptions.DBusException(
                f"{service} is not taken", name="org.freedesktop.DBus.Error.InvalidArgs")
        self.items[owner_name] = service
        emit("registered", service=service, sender=str(sender), pid=pid)
        self.StatusNotifierItemRegistered(service)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostUnregistered(self):
        pass

    def set_host(self, registered):
        self.host = registered
        if registered:
            self.StatusNotifierHostRegistered()
        else:
            self.StatusNotifierHostUnregistered()
        emit("host", registered=registered)
        return True  # keeps the signal handler installed

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != WATCHER or name not in self._properties():
            raise dbus.exceptions.DBusException(
                f"no property {interface}.{name}",
                name="org.freedesktop.DBus.Error.UnknownProperty")
        return self._properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._properties() if interface == WATCHER else {}

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return INTROSPECTION


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-host", action="store_true")
    parser.add_argument("--refuse-items", action="store_true")
    options = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, host=not options.no_host, refuse_items=options.refuse_items)
    reply = bus.request_name(WATCHER, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print(f"could not own {WATCHER}", file=sys.stderr)
        return 1
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, watcher.set_host, False)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR2, watcher.set_host, True)
    emit("ready")
    loop.run()
    del watcher
    return 0


if __name__ == "__main__":
    sys.exit(main())
