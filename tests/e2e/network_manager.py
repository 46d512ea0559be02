#!/usr/bin/env python3
"""A network manager that has stopped answering: it owns org.freedesktop.NetworkManager on the
bus it is given and never replies to a call, as a hung daemon does (the caller waits for its
own timeout). It writes one JSON line per event on standard output:

  {"event": "ready"}
  {"event": "call", "sender": <unique name>, "path": ..., "interface": ..., "member": ...}

Usage: network_manager.py ADDRESS   (the bus's address; it ends on SIGTERM)
"""

import json
import signal
import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.NetworkManager"


def emit(event, **fields):
    print(json.dumps({"event": event, **fields}), flush=True)


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])

    def swallow(connection, message):
        if message.get_type() != dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL or \
                message.get_destination() not in (NAME, bus.get_unique_name()):
            return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
        emit("call", sender=message.get_sender(), path=message.get_path(),
             interface=message.get_interface(), member=message.get_member())
        return dbus.lowlevel.HANDLER_RESULT_HANDLED  # and no reply, ever

    bus.add_message_filter(swallow)
    if bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != \
            dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        sys.exit(f"{NAME} is taken")
    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *_: loop.quit())
    emit("ready")
    loop.run()


if __name__ == "__main__":
    main()
