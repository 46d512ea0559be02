#!/usr/bin/env python3
"""A fake ScreenCast portal (org.freedesktop.portal.Desktop) for the screen-sharing tests,
started by its test bus from that bus's own service folder, as the desktop's portal is.

Like the real one it answers each of CreateSession, SelectSources and Start with the path of a
Request object made from the caller's unique name and its handle_token, and gives the result
later through that Request's Response signal, sent to the caller alone; OpenPipeWireRemote hands
out a real connection to the session's PipeWire; sessions are objects at
/org/freedesktop/portal/desktop/session/SENDER/TOKEN with Close and a Closed signal.

Its control interface (test.FakeScreenCast) sets what the next Start does ("share", "cancel")
and which source it shares, closes the sessions from the desktop's side and lists the calls it
took.

  screencast_portal.py CONFIG   (JSON: "node_files", the file of each source's node by name,
                                and "pipewire_socket")
"""

import json
import socket
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SCREENCAST = "org.freedesktop.portal.ScreenCast"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
CONTROL = "test.FakeScreenCast"


def sender_part(sender):
    return sender.lstrip(":").replace(".", "_")


def unicast_signal(bus, path, interface, member, destination, signature, *arguments):
    message = dbus.lowlevel.SignalMessage(path, interface, member)
    message.set_destination(destination)
    message.append(*arguments, signature=signature)
    bus.send_message(message)


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.closed = False

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.closed = True
        self.remove_from_connection()


class Session(dbus.service.Object):
    def __init__(self, portal, path, sender):
        super().__init__(portal.bus, path)
        self.portal = portal
        self.path = path
        self.sender = sender
        self.selected = None

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.calls.append("Session.Close")
        self.portal.forget(self)

    def close_from_desktop(self):
        unicast_signal(self.portal.bus, self.path, SESSION, "Closed", self.sender, "a{sv}",
                       dbus.Dictionary({}, signature="sv"))
        self.portal.forget(self)


class Portal(dbus.service.Object):
    def __init__(self, bus, config):
        super().__init__(bus, PATH)
        self.bus = bus
        self.config = config
        self.sessions = {}
        self.calls = []
        self.start_answer = "share"
        self.source = "moving"
        self.screencast = True

    def forget(self, session):
        if self.sessions.pop(session.path, None) is not None:
            session.remove_from_connection()

    def request(self, sender, options, answer):
        """The Request for a call: its path now, its Response once the reply has gone."""
        token = str(options.get("handle_token", "t%d" % len(self.calls)))
        path = f"{PATH}/request/{sender_part(sender)}/{token}"
        request = Request(self.bus, path)

        def respond():
            if not request.closed:
                code, results = answer()
                unicast_signal(self.bus, path, REQUEST, "Response", sender, "ua{sv}",
                               dbus.UInt32(code), dbus.Dictionary(results, signature="sv"))
                request.remove_from_connection()
            return False
        GLib.idle_add(respond)
        return dbus.ObjectPath(path)

    def session_of(self, handle, sender):
        session = self.sessions.get(str(handle))
        if session is None or session.sender != sender:
            raise dbus.exceptions.DBusException("Invalid session",
                                                name="org.freedesktop.DBus.Error.AccessDenied")
        return session

    # --- org.freedesktop.DBus.Properties ---------------------------------------------------

    def properties(self):
        return {"AvailableSourceTypes": dbus.UInt32(3), "AvailableCursorModes": dbus.UInt32(7),
                "version": dbus.UInt32(4)}

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface != SCREENCAST or not self.screencast:
            raise dbus.exceptions.DBusException(
                f"No such interface “{interface}”", name="org.freedesktop.DBus.Error.InvalidArgs")
        return dbus.Dictionary(self.properties(), signature="sv")

    # --- org.freedesktop.portal.ScreenCast -------------------------------------------------

    @dbus.service.method(SCREENCAST, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender):
        self.calls.append("CreateSession")
        token = str(options["session_handle_token"])
        path = f"{PATH}/session/{sender_part(sender)}/{token}"

        def answer():
            self.sessions[path] = Session(self, path, sender)
            return 0, {"session_handle": dbus.String(path)}
        return self.request(sender, options, answer)

    @dbus.service.method(SCREENCAST, in_signature="oa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SelectSources(self, handle, options, sender):
        session = self.session_of(handle, sender)
        call = "SelectSources types=%d cursor_mode=%d persist_mode=%d" % (
            options.get("types", 0), options.get("cursor_mode", 0),
            options.get("persist_mode", 0))
        if "restore_token" in options:
            call += " restore_token=" + str(options["restore_token"])
        self.calls.append(call)
        session.selected = dict(options)
        return self.request(sender, options, lambda: (0, {}))

    @dbus.service.method(SCREENCAST, in_signature="osa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Start(self, handle, parent_window, options, sender):
        session = self.session_of(handle, sender)
        self.calls.append("Start")

        def answer():
            if self.start_answer == "cancel":
                self.forget(session)
                return 1, {}
            with open(self.config["node_files"][self.source]) as node_file:
                node = int(node_file.read().split()[1])
            stream = dbus.Struct((dbus.UInt32(node), dbus.Dictionary({
                "position": dbus.Struct((0, 0), signature="ii"),
                "size": dbus.Struct(tuple(self.config["size"]), signature="ii"),
                "source_type": dbus.UInt32(1)}, signature="sv")), signature="ua{sv}")
            return 0, {"streams": dbus.Array([stream], signature="(ua{sv})"),
                       "restore_token": dbus.String("restore-1")}
        return self.request(sender, options, answer)

    @dbus.service.method(SCREENCAST, in_signature="oa{sv}", out_signature="h",
                         sender_keyword="sender")
    def OpenPipeWireRemote(self, handle, options, sender):
        self.session_of(handle, sender)
        self.calls.append("OpenPipeWireRemote")
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.connect(self.config["pipewire_socket"])
        fd = dbus.types.UnixFd(connection)
        connection.close()
        return fd

    # --- the test's control ----------------------------------------------------------------

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetStartAnswer(self, answer):
        self.start_answer = str(answer)

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def SetScreenCast(self, offered):
        # Off: as a portal whose backends offer no screen casting, it has no such interface.
        self.screencast = bool(offered)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetSource(self, name):
        self.source = str(name)

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def CloseSessions(self):
        sessions = list(self.sessions.values())
        for session in sessions:
            session.close_from_desktop()
        return dbus.UInt32(len(sessions))

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def Calls(self):
        return json.dumps(self.calls)

    @dbus.service.method(CONTROL, in_signature="", out_signature="u")
    def OpenSessions(self):
        return dbus.UInt32(len(self.sessions))

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def Reset(self):
        self.calls = []
        self.start_answer = "share"
        self.source = "moving"
        self.screencast = True


def main():
    with open(sys.argv[1]) as config_file:
        config = json.load(config_file)
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, config)
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)  # noqa: F841 kept while running
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
