#!/usr/bin/env python3
"""A desktop's notification service, as far as a program sees it: org.freedesktop.Notifications.

Run on the test's private session bus before the program starts. It owns the name, answers
Notify with a fresh id (or the id it replaces, while that notification is still shown), closes
notifications on CloseNotification with the NotificationClosed signal as a real service does,
and writes one JSON line per event on standard output:

  {"event": "ready"}
  {"event": "notify", "id": <int>, "app_name": ..., "replaces_id": ..., "app_icon": ...,
   "summary": ..., "body": ..., "actions": [...], "hints": {...}, "expire_timeout": <int>}
  {"event": "close-call", "id": <int>}
  {"event": "get-capabilities"}

`--capabilities a,b,...` sets what GetCapabilities answers (default: actions, body, body-markup,
icon-static); a service without "body-markup" shows the body as plain text.

Image hints are written as {"width", "height", "rowstride", "has_alpha", "bits_per_sample",
"channels", "bytes": <number of bytes>, "first_pixel": [r, g, b, a]}.

What a user does on the desktop is asked for on the interface org.solvarinde.test.Desktop of
the same object, and its method returns once the signals are sent:
  Click(u id)    the notification's default action: ActionInvoked(id, "default"), then
                 NotificationClosed(id, 2), as a service closes a notification once it is used
  Dismiss(u id)  NotificationClosed(id, 2)
  ClickWithToken(u id, s token)
                 as Click, after ActivationToken(id, token), as a server of notification protocol
                 version 1.2 hands on the compositor's token for the click

It ends on SIGTERM.
"""

import argparse
import json
import signal
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
DESKTOP = "org.solvarinde.test.Desktop"
# NotificationClosed reasons.
DISMISSED = 2
CLOSED_BY_CALL = 3


def emit(event, **fields):
    print(json.dumps({"event": event, **fields}), flush=True)


def plain(value):
    """A D-Bus value as JSON data."""
    if isinstance(value, dbus.Struct) and len(value) == 7:
        width, height, rowstride, has_alpha, bits, channels, data = value
        data = bytes(data)
        return {"width": int(width), "height": int(height), "rowstride": int(rowstride),
                "has_alpha": bool(has_alpha), "bits_per_sample": int(bits),
                "channels": int(channels), "bytes": len(data), "first_pixel": list(data[:4])}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, str)):
        return str(value)
    if isinstance(value, (int, dbus.Byte)):
        return int(value)
    if isinstance(value, (list, tuple)):
        return [plain(item) for item in value]
    return str(value)


class Notifications(dbus.service.Object):

    def __init__(self, bus, capabilities):
        super().__init__(bus, PATH)
        self.last_id = 0
        self.shown = set()
        self.capabilities = capabilities

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        emit("get-capabilities")
        return dbus.Array(self.capabilities, signature="s")

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ["fake", "solvarinde-tests", "1", "1.2"]

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
               expire_timeout):
        if replaces_id and int(replaces_id) in self.shown:
            notification_id = int(replaces_id)
        else:
            self.last_id += 1
            notification_id = self.last_id
        self.shown.add(notification_id)
        emit("notify", id=notification_id, app_name=str(app_name), replaces_id=int(replaces_id),
             app_icon=str(app_icon), summary=str(summary), body=str(body),
             actions=[str(a) for a in actions],
             hints={str(k): plain(v) for k, v in hints.items()},
             expire_timeout=int(expire_timeout))
        return dbus.UInt32(notification_id)

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        notification_id = int(notification_id)
        emit("close-call", id=notification_id)
        if notification_id in self.shown:
            self.shown.discard(notification_id)
            self.NotificationClosed(dbus.UInt32(notification_id), dbus.UInt32(CLOSED_BY_CALL))

    @dbus.service.signal(NAME, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, notification_id, action_key):
        pass

    @dbus.service.method(DESKTOP, in_signature="u", out_signature="")
    def Click(self, notification_id):
        self.ActionInvoked(notification_id, "default")
        self.Dismiss(notification_id)

    @dbus.service.signal(NAME, signature="us")
    def ActivationToken(self, notification_id, token):
        pass

    @dbus.service.method(DESKTOP, in_signature="us", out_signature="")
    def ClickWithToken(self, notification_id, token):
        self.ActivationToken(notification_id, token)
        self.Click(notification_id)

    @dbus.service.method(DESKTOP, in_signature="u", out_signature="")
    def Dismiss(self, notification_id):
        self.shown.discard(int(notification_id))
        self.NotificationClosed(notification_id, dbus.UInt32(DISMISSED))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--capabilities", default="actions,body,body-markup,icon-static")
    arguments = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Notifications(bus, [c for c in arguments.capabilities.split(",") if c])
    reply = bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    if reply != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print(f"could not own {NAME}", file=sys.stderr)
        return 1
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    emit("ready")
    loop.run()
    del service
    return 0


if __name__ == "__main__":
    sys.exit(main())
