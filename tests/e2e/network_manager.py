#!/usr/bin/env python3
"""A system's network manager on the bus it is given, reduced to what a reachability client
reads: it owns org.freedesktop.NetworkManager and either never replies to a call, as a daemon
that has stopped answering does (the caller waits for its own timeout), or with --answer serves
the manager's state and connectivity and reports their changes as the real one does (a
PropertiesChanged signal and its own StateChanged). It starts disconnected; a line "online" on
standard input connects it, "offline" disconnects it. It writes one JSON line per event on
standard output:

  {"event": "ready"}
  {"event": "call", "sender": <unique name>, "path": ..., "interface": ..., "member": ...}
  {"event": "state", "state": <the manager's state number>}

Usage: network_manager.py ADDRESS [--answer]   (the bus's address; it ends on SIGTERM)
"""

import json
import signal
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.NetworkManager"
PATH = "/org/freedesktop/NetworkManager"
PROPERTIES = "org.freedesktop.DBus.Properties"
# The manager's numbers for its state and connectivity.
OFFLINE = {"State": dbus.UInt32(20), "Connectivity": dbus.UInt32(1)}
ONLINE = {"State": dbus.UInt32(70), "Connectivity": dbus.UInt32(4)}


def emit(event, **fields):
    print(json.dumps({"event": event, **fields}), flush=True)


class Manager(dbus.service.Object):

    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.values = {**OFFLINE, "PrimaryConnection": dbus.ObjectPath("/"),
                       "Metered": dbus.UInt32(0)}

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.values if interface == NAME else {}, signature="sv")

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != NAME or name not in self.values:
            raise dbus.exceptions.DBusException("no such property",
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return self.values[name]

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.signal(NAME, signature="u")
    def StateChanged(self, state):
        pass

    def change(self, values):
        self.values.update(values)
        self.PropertiesChanged(NAME, dbus.Dictionary(values, signature="sv"),
                               dbus.Array([], signature="s"))
        self.StateChanged(values["State"])
        emit("state", state=int(values["State"]))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    answer = "--answer" in sys.argv[2:]

    def note(connection, message):
        if message.get_type() != dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL or \
                message.get_destination() not in (NAME, bus.get_unique_name()):
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        emit("call", sender=message.get_sender(), path=message.get_path(),
             interface=message.get_interface(), member=message.get_member())
        if answer:
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        return dbus.lowlevel.HANDLER_RESULT_HANDLED  # and no reply, ever

    bus.add_message_filter(note)
    manager = Manager(bus) if answer else None
    if bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != \
            dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit(f"{NAME} is taken")

    def command(source, condition):
        line = sys.stdin.readline()
        if not line:
            return False
        if manager is not None and line.strip() in ("online", "offline"):
            manager.change(ONLINE if line.strip() == "online" else OFFLINE)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    emit("ready")
    loop.run()


if __name__ == "__main__":
    main()
