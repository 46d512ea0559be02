#!/usr/bin/env python3
"""Desktop notifications: what reaches the desktop's notification service, replacing by tag,
clicks and closes in both directions, the attention marks on the window and the tray item, the
refusal of other origins, a desktop without a notification service, and one whose service is
restarted."""

import base64
import json
import os
import pathlib
import queue
import re
import shlex
import signal
import struct
import subprocess
import sys
import threading
import zlib

import dbus

import harness
from demo.service import CHAT_LINES
from harness import REPORT_JS, SERVICE_BASE, TwoServicesTest, wait_until
from test_tray import FakeWatcher, TrayItem

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "icons"))
import png_rgba  # noqa: E402

NOTIFICATIONS = "org.freedesktop.Notifications"
DESKTOP = "org.solvarinde.test.Desktop"
CALL_TIMEOUT = 20
DEMANDS_ATTENTION = "_NET_WM_STATE_DEMANDS_ATTENTION"

# The page asks the service for the test's next command again and again; each poll is answered at
# once, so no command goes to a page that is leaving. It makes notifications as told: {"notify": {name, title, body, tag, icon}}, {"close": name},
# {"go": address}, and reports its focus on {"state": n}. Every event of a notification is reported
# as <event>=<name>.
COMMANDS_JS = """
var made = {};
function run(command) {
  if (command.notify) {
    var c = command.notify, options = {body: c.body || "", tag: c.tag || ""};
    if (c.icon) options.icon = c.icon;
    var n = new Notification(c.title, options);
    made[c.name] = n;
    ["show", "click", "close", "error"].forEach(function (event) {
      n.addEventListener(event, function () { report(event, c.name); });
    });
    report("made", c.name);
  } else if (command.close) {
    made[command.close].close();
  } else if (command.go) {
    location.href = command.go;
  } else if (command.state) {
    report("state", {n: command.state, focus: document.hasFocus(), hidden: document.hidden});
  }
}
(function poll() {
  fetch("/command", {method: "POST"}).then(function (response) {
    return response.status === 200 ? response.json() : null;
  }).then(function (command) { if (command) run(command); }, function () {}).then(function () {
    setTimeout(poll, 50);
  });
})();
"""

SERVICE_PAGE = f"""<!doctype html><meta charset="utf-8"><title>service page</title>
<script>
{REPORT_JS}
report("permission", Notification.permission);
{COMMANDS_JS}
</script>"""

# Another site's page: it reads and asks for the permission, tries a notification of its own and
# holds a frame of the service that tries one too, then goes back to the service.
FOREIGN_PAGE = """<!doctype html><meta charset="utf-8"><title>other site</title>
<iframe src="%(service)s/framed"></iframe>
<script>
%(report)s
report("foreign-permission", Notification.permission);
var framed = new Promise(function (resolve) {
  window.addEventListener("message", function (e) { if (e.data === "framed-done") resolve(); });
});
Notification.requestPermission().then(function (answer) {
  report("foreign-request", answer);
  var n = new Notification("foreign", {body: "from another site"});
  return new Promise(function (resolve) {
    n.onshow = function () { report("foreign-notification", "shown").then(resolve); };
    n.onerror = function () { report("foreign-notification", "error").then(resolve); };
  });
}).then(function () { return framed; }).then(function () { location.href = "%(service)s/"; });
</script>"""

FRAMED_PAGE = """<!doctype html><meta charset="utf-8"><title>framed</title><script>
%(report)s
new Notification("framed", {body: "from a frame in another site's page"});
report("framed", "made").then(function () { parent.postMessage("framed-done", "*"); });
</script>"""


def solid_png(width, height, rgba):
    """A PNG of one colour, as a data: address."""
    row = b"\x00" + bytes(rgba) * width
    chunks = [(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)),
              (b"IDAT", zlib.compress(row * height)), (b"IEND", b"")]
    data = b"\x89PNG\r\n\x1a\n" + b"".join(
        struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
        for kind, body in chunks)
    return "data:image/png;base64," + base64.b64encode(data).decode()


def desktop_entry_id():
    """The application identifier the build names its desktop entry after."""
    cache = pathlib.Path(os.environ["SOLVARINDE_BUILD_DIR"]) / "CMakeCache.txt"
    found = re.search(r"^SERVICE_APP_IDENTIFIER:\w+=(.*)$", cache.read_text(), re.M)
    return found.group(1)


class FakeNotificationServer:
    """notification_server.py on the private bus, with its events in `events`."""

    def __init__(self, desktop, bus, capabilities=None):
        options = [] if capabilities is None else ["--capabilities", ",".join(capabilities)]
        self.process = subprocess.Popen(
            [sys.executable, str(HERE / "notification_server.py"), *options],
            env=dict(os.environ, **desktop.env), stdout=subprocess.PIPE, text=True)
        self.events = harness.EventLog("the notification service", self.process.stdout)
        self.wait("ready")
        self.control = bus.get_object(NOTIFICATIONS, "/org/freedesktop/Notifications",
                                      introspect=False)

    def wait(self, kind, where=lambda event: True, timeout=30):
        """The first event of `kind` that satisfies `where`, among those seen or still to come."""
        return self.events.wait(kind, where, timeout)

    def notifications(self):
        return self.events.of("notify")

    def notify_for_another_program(self, summary):
        """Another program's notification; returns its id."""
        return int(self.control.Notify(
            "Other program", dbus.UInt32(0), "", summary, "", dbus.Array([], signature="s"),
            dbus.Dictionary({}, signature="sv"), dbus.Int32(-1), dbus_interface=NOTIFICATIONS,
            timeout=CALL_TIMEOUT))

    def click(self, notification_id):
        self.control.Click(dbus.UInt32(notification_id), dbus_interface=DESKTOP,
                           timeout=CALL_TIMEOUT)

    def dismiss(self, notification_id):
        self.control.Dismiss(dbus.UInt32(notification_id), dbus_interface=DESKTOP,
                             timeout=CALL_TIMEOUT)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.events.join()
        self.process.stdout.close()


class ActivatedNotificationServer:
    """notification_server.py as a session's bus starts it at the first call to its name: a
    service file in the desktop's service folder, and no server until that call. Its events go
    to a file and are read from there into `events`."""

    def __init__(self, desktop, bus, capabilities):
        self.bus = bus
        log = desktop.folder / "activated-notifications.jsonl"
        log.write_text("")
        server = shlex.join([sys.executable, str(HERE / "notification_server.py"),
                             "--capabilities", ",".join(capabilities)])
        # The bus hands a service it starts its own address in DBUS_STARTER_ADDRESS.
        script = (f'DBUS_SESSION_BUS_ADDRESS="$DBUS_STARTER_ADDRESS" exec {server} '
                  f'>>{shlex.quote(str(log))}')
        self.service_file = desktop.service_dir / f"{NOTIFICATIONS}.service"
        self.service_file.write_text(f"[D-BUS Service]\nName={NOTIFICATIONS}\n"
                                     f"Exec=/bin/sh -c {shlex.quote(script)}\n")
        self._reload_services()
        self.reader = subprocess.Popen(["tail", "-F", "-n", "+1", str(log)],
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       text=True)
        self.events = harness.EventLog("the activated notification service", self.reader.stdout)

    def _reload_services(self):
        # The bus has read its service folder again when it answers.
        self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus").ReloadConfig(
            dbus_interface="org.freedesktop.DBus", timeout=CALL_TIMEOUT)

    def wait(self, kind, where=lambda event: True, timeout=30):
        return self.events.wait(kind, where, timeout)

    def stop(self):
        self.service_file.unlink(missing_ok=True)
        self._reload_services()
        if self.bus.name_has_owner(NOTIFICATIONS):
            pid = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus") \
                .GetConnectionUnixProcessID(NOTIFICATIONS, dbus_interface="org.freedesktop.DBus")
            os.kill(int(pid), signal.SIGTERM)
            wait_until(lambda: not self.bus.name_has_owner(NOTIFICATIONS),
                       message="the activated notification service to end")
        self.reader.terminate()
        self.reader.wait(timeout=10)
        self.events.join()
        self.reader.stdout.close()


def figure_alpha(png):
    """The alpha of a 64 by 32 figure as the tray item offers it: centred in a 64 by 64 square."""
    width, height, pixels = png_rgba.read_rgba(str(png))
    top = (64 - height) // 2
    return [pixels[((y - top) * width + x) * 4 + 3] if top <= y < top + height else 0
            for y in range(64) for x in range(width)]


NORMAL_FIGURE = figure_alpha(ROOT / "icons" / "tray.png")
ATTENTION_FIGURE = figure_alpha(ROOT / "icons" / "tray-attention.png")


class PageCommands:
    """What the test page is told to do next: it fetches /command until it gets one, each once,
    in the order they were put."""

    def __init__(self, service):
        self.service = service
        self.waiting = queue.Queue()
        self.state_requests = 0
        service.set_route("/command", self._next)

    def put(self, command):
        self.waiting.put(command)

    def page_state(self):
        """Whether the page has the focus and whether it is hidden, as the page sees it now."""
        self.state_requests += 1
        number = self.state_requests
        self.put({"state": number})
        request = self.service.wait_for(
            "/report", method=None,
            where=lambda r: r.params.get("name") == ["state"]
            and json.loads(r.params["value"][0])["n"] == number)
        return json.loads(request.params["value"][0])

    def _next(self, request):
        try:
            command = self.waiting.get_nowait()
        except queue.Empty:
            return 204, [], b""
        return 200, [("Content-Type", "application/json")], json.dumps(command).encode()


class NotificationsTest(TwoServicesTest):

    def setUp(self):
        super().setUp()
        self.bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.bus.close)
        self.service.set_page("/", SERVICE_PAGE)
        self.commands = PageCommands(self.service)

    # --- helpers ---------------------------------------------------------------------------

    def start_server(self, capabilities=None):
        server = FakeNotificationServer(self.desktop, self.bus, capabilities)
        self.addCleanup(server.stop)
        return server

    def start_program(self, test_page=True):
        """A tray host, then the program; returns the program, its window and its tray item."""
        watcher = FakeWatcher(self.desktop)
        self.addCleanup(watcher.stop)
        program, window = self.start_and_wait()
        registration = watcher.wait("registered", lambda event: event["pid"] == program.pid)
        if test_page:
            # The page takes commands once it has read its permission.
            self.assertEqual(self.service.wait_report("permission"), "granted")
        return program, window, TrayItem(self.bus, registration)

    def notify(self, name, title=None, body="", tag="", icon=None):
        self.commands.put({"notify": {"name": name, "title": title or name, "body": body,
                                      "tag": tag, "icon": icon}})
        self.wait_event("made", name)

    def wait_event(self, event, name, service=None):
        service = service or self.service
        service.wait_for("/report", method=None,
                         where=lambda r: r.params.get("name") == [event]
                         and r.params.get("value") == [name])

    def page_state(self):
        return self.commands.page_state()

    def wait_focus(self, focused):
        """Waits until the page has (or has lost) the focus: the program has then seen its window
        activated (or deactivated)."""
        wait_until(lambda: self.page_state()["focus"] == focused,
                   message="the page to " + ("take" if focused else "lose") + " the focus")

    def events_of(self, name):
        return [event for event in ("show", "click", "close", "error")
                if name in self.service.reports(event)]

    def tray_figure(self, item):
        pixmaps = {(int(w), int(h)): bytes(data) for w, h, data in item.prop("IconPixmap")}
        argb = pixmaps[(64, 64)]
        return [argb[i * 4] for i in range(64 * 64)]

    def assert_figure(self, item, figure, message):
        # Within one step of the rendered alpha, as the tray test allows.
        def matches():
            return all(abs(a - b) <= 1 for a, b in zip(self.tray_figure(item), figure))
        wait_until(matches, message=message)

    def demands_attention(self, window):
        return DEMANDS_ATTENTION in self.windows.wm_state(window)

    def hide_by_tray(self, item, window):
        item.call("Activate", dbus.Int32(0), dbus.Int32(0))
        self.windows.wait_hidden(window)

    # --- what reaches the desktop ----------------------------------------------------------

    def test_a_notification_reaches_the_service_as_plain_text_from_the_program(self):
        server = self.start_server()
        self.start_program()
        self.notify("first", title="Ada", body="Hi <b>there</b>", tag="chat")
        first = server.wait("notify")
        self.wait_event("show", "first")
        self.assertEqual(first["summary"], "Ada")
        self.assertEqual(first["body"], "Hi &lt;b&gt;there&lt;/b&gt;")
        self.assertEqual(first["app_name"], "Solvarinde Meet")
        self.assertEqual(first["app_icon"], "solvarinde-meet")
        self.assertEqual(first["hints"]["desktop-entry"], desktop_entry_id())
        self.assertEqual(first["replaces_id"], 0)
        self.assertIn("default", first["actions"][0::2])
        # No icon of its own: the program's icon goes along.
        image = first["hints"]["image-data"]
        self.assertEqual((image["width"], image["height"], image["channels"]), (32, 32, 4))
        self.assertEqual(image["bytes"], 32 * 32 * 4)

        # The same tag replaces it on the desktop.
        self.notify("second", title="Ada", body="Are you there & <i>listening</i>?", tag="chat")
        second = server.wait("notify", lambda event: event["summary"] == "Ada"
                             and event is not first)
        self.assertEqual(second["replaces_id"], first["id"])
        self.assertEqual(second["body"], "Are you there &amp; &lt;i&gt;listening&lt;/i&gt;?")
        self.assertEqual(len(server.notifications()), 2)
        # The replaced one is gone from the page; the one in its place answers clicks.
        self.wait_event("show", "second")
        server.click(second["id"])
        self.wait_event("click", "second")
        self.wait_event("close", "second")
        self.assertEqual(self.events_of("first"), ["show", "close"])

        # A notification with an icon of its own carries that icon, and another tag makes a new
        # notification.
        self.notify("iconed", title="Ben", tag="call", icon=solid_png(8, 8, (255, 0, 0, 255)))
        iconed = server.wait("notify", lambda event: event["summary"] == "Ben")
        self.assertEqual(iconed["replaces_id"], 0)
        self.assertNotEqual(iconed["id"], first["id"])
        image = iconed["hints"]["image-data"]
        self.assertEqual((image["width"], image["height"]), (8, 8))
        self.assertEqual(image["first_pixel"], [255, 0, 0, 255])

    def test_texts_reach_the_service_as_it_reads_them(self):
        # The summary is plain text for every service; the body is escaped only for a service
        # that lists body-markup. Each case has a service of its own, started anew.
        title = 'Q&A <now> "Ada\'s"'
        body = 'Are "you" & <i>\'them\'</i> there? &amp;'
        cases = [("plain body", ["actions", "body", "icon-static"], body),
                 ("body markup", ["actions", "body", "body-markup", "icon-static"],
                  'Are "you" &amp; &lt;i&gt;\'them\'&lt;/i&gt; there? &amp;amp;')]
        server = None
        for number, (case, capabilities, sent_body) in enumerate(cases):
            with self.subTest(case):
                if server:
                    server.stop()
                    # The program has seen the earlier service go: its notification closed.
                    self.wait_event("close", f"texts-{number - 1}")
                server = self.start_server(capabilities)
                if not number:
                    self.start_program()
                name = f"texts-{number}"
                self.notify(name, title=title, body=body)
                sent = server.wait("notify")
                self.wait_event("show", name)
                self.assertEqual(sent["summary"], title)
                self.assertEqual(sent["body"], sent_body)
                server.wait("get-capabilities")

    def test_a_service_the_bus_starts_is_asked_what_it_reads(self):
        # A session whose notification service starts at its first call, as a standalone one
        # under a tiling window manager does: the bus names the new owner before that owner
        # answers the program's question.
        server = ActivatedNotificationServer(self.desktop, self.bus,
                                             ["actions", "body", "body-markup"])
        self.addCleanup(server.stop)
        self.assertFalse(self.bus.name_has_owner(NOTIFICATIONS))
        self.start_program()
        self.notify("activated", body="Q&A <now>")
        server.wait("get-capabilities")
        self.assertEqual(server.wait("notify")["body"], "Q&amp;A &lt;now&gt;")
        self.wait_event("show", "activated")

    def test_a_restarted_service_is_followed(self):
        first = self.start_server()
        self.start_program()
        self.notify("before", tag="chat")
        before = first.wait("notify")
        self.wait_event("show", "before")

        # The service ends and another one takes its place, numbering from 1 again: the page's
        # notification is gone from the desktop, and closes in the page.
        first.stop()
        self.wait_event("close", "before")
        second = self.start_server()
        other = second.notify_for_another_program("another program's")
        self.assertEqual(other, before["id"])

        # The same tag makes a new notification instead of replacing the other program's.
        self.notify("after", tag="chat")
        after = second.wait("notify", lambda event: event["summary"] == "after")
        self.wait_event("show", "after")
        self.assertEqual(after["replaces_id"], 0)
        self.assertNotEqual(after["id"], other)

        # A click on the other program's notification is not ours; the barrier is a click on
        # ours, whose signals come after.
        second.click(other)
        second.click(after["id"])
        self.wait_event("click", "after")
        self.assertEqual(self.events_of("before"), ["show", "close"])
        self.assertFalse(second.events.of("close-call"))

    def test_closes_go_both_ways(self):
        server = self.start_server()
        self.start_program()
        self.notify("dismissed")
        dismissed = server.wait("notify", lambda event: event["summary"] == "dismissed")
        self.wait_event("show", "dismissed")
        self.notify("closed-by-page")
        closed = server.wait("notify", lambda event: event["summary"] == "closed-by-page")
        self.wait_event("show", "closed-by-page")

        # Closed on the desktop: the page's notification closes.
        server.dismiss(dismissed["id"])
        self.wait_event("close", "dismissed")
        # Closed by the page: the desktop's notification closes.
        self.commands.put({"close": "closed-by-page"})
        server.wait("close-call", lambda event: event["id"] == closed["id"])
        self.assertNotIn("click", self.events_of("dismissed"))

    # --- clicks ----------------------------------------------------------------------------

    def test_a_click_brings_the_hidden_window_back_and_reaches_the_page(self):
        server = self.start_server()
        program, window, item = self.start_program()
        self.hide_by_tray(item, window)
        self.notify("knock", title="Cleo", body="is knocking", tag="lobby")
        knock = server.wait("notify")
        self.wait_event("show", "knock")
        self.assertFalse(self.windows.is_viewable(window))

        server.click(knock["id"])
        wait_until(lambda: self.windows.is_viewable(window), message="the window to show")
        wait_until(lambda: self.windows.active() == window, message="the window to take focus")
        self.wait_event("click", "knock")
        # The service closes a notification once it is used: so does the page.
        self.wait_event("close", "knock")
        self.assertEqual(self.windows.count(), 1)
        self.assertTrue(program.alive())

    # --- attention -------------------------------------------------------------------------

    def test_attention_while_inactive_or_hidden_until_the_window_is_brought_forward(self):
        server = self.start_server()
        program, window, item = self.start_program()
        self.assert_figure(item, NORMAL_FIGURE, "the tray's own figure")

        # Each way of leaving ends once the program has seen it, before the notification comes.
        def inactive():
            self.other_window()
            self.wait_focus(False)

        def minimize():
            self.windows.minimize(window)
            wait_until(lambda: self.windows.is_minimized(window), message="the window to minimise")
            self.wait_focus(False)

        def hide():
            self.hide_by_tray(item, window)

        def activate():
            self.windows.activate(window)

        def show():
            item.call("Activate", dbus.Int32(0), dbus.Int32(0))
            wait_until(lambda: self.windows.is_viewable(window), message="the window to show")
            # The window manager may keep the focus where it is (on the other program's window)
            # for a window that asks for it; the user then clicks it.
            self.windows.activate(window)

        # The window's urgency shows on a window that is on screen; a hidden one has no state
        # on the desktop, and shows attention by the tray alone.
        cases = [("inactive", inactive, activate, True), ("minimised", minimize, activate, True),
                 ("hidden", hide, show, False)]
        for number, (case, leave, bring_forward, urgency) in enumerate(cases):
            with self.subTest(case):
                if number:
                    # Each case on a newly framed window. openbox 3.6 flashes a window that
                    # demands attention on a timer of its frame; asked for attention again within
                    # a flash (0.6 s) of clearing it, the frame starts a second timer and loses
                    # the first, which then outlives the frame: openbox crashes once the window
                    # is unmapped. A user is not that quick; these cases are.
                    hide()
                    show()
                    wait_until(lambda: self.windows.active() == window,
                               message="the window to be active again")
                leave()
                name = f"attention-{number}"
                self.notify(name)
                server.wait("notify", lambda event: event["summary"] == name)
                self.assert_figure(item, ATTENTION_FIGURE, "the tray's attention figure")
                if urgency:
                    wait_until(lambda: self.demands_attention(window),
                               message="the window to demand attention")
                bring_forward()
                wait_until(lambda: self.windows.is_viewable(window)
                           and self.windows.active() == window,
                           message="the window to be shown and active")
                self.assert_figure(item, NORMAL_FIGURE, "the tray's own figure again")
                wait_until(lambda: not self.demands_attention(window),
                           message="the window's urgency to clear")

        # While the window is active, a notification asks for no attention.
        self.wait_focus(True)
        self.notify("while-active")
        server.wait("notify", lambda event: event["summary"] == "while-active")
        self.windows.sync()
        self.assert_figure(item, NORMAL_FIGURE, "the tray's own figure")
        self.assertFalse(self.demands_attention(window))

    # --- other origins ---------------------------------------------------------------------

    def test_another_origin_reads_denied_and_shows_nothing(self):
        server = self.start_server()
        self.start_program()
        substitutions = {"service": SERVICE_BASE, "report": REPORT_JS}
        self.other.set_page("/foreign", FOREIGN_PAGE % substitutions)
        self.service.set_page("/framed", FRAMED_PAGE % substitutions)

        self.commands.put({"go": self.other_base + "/foreign"})
        self.assertEqual(self.other.wait_report("foreign-permission"), "denied")
        self.assertEqual(self.other.wait_report("foreign-request"), "denied")
        self.assertEqual(self.other.wait_report("foreign-notification"), "error")
        self.assertEqual(self.service.wait_report("framed"), "made")

        # Back on the service, which notifies: that is the only notification the desktop gets.
        self.service.wait_for("/report", method=None,
                              where=lambda r: r.params.get("name") == ["permission"]
                              and len(self.service.reports("permission")) == 2)
        self.notify("back")
        server.wait("notify", lambda event: event["summary"] == "back")
        self.assertEqual([event["summary"] for event in server.notifications()], ["back"])

    # --- the demo room ---------------------------------------------------------------------

    def test_the_demo_room_notifies_chat_messages_while_hidden(self):
        self.service.use_demo_room()
        self.service.chat_seconds = 0.5
        self.addCleanup(setattr, self.service, "chat_seconds", 20)
        lines = {author: text for author, text in CHAT_LINES}
        server = self.start_server()
        program, window, item = self.start_program(test_page=False)
        self.hide_by_tray(item, window)

        first = server.wait("notify")
        self.assertEqual(first["body"], lines[first["summary"]])
        self.assertEqual(first["app_name"], "Solvarinde Meet")
        # The next message takes the place of the last one on the desktop.
        second = server.wait("notify", lambda event: event is not first)
        self.assertEqual(second["body"], lines[second["summary"]])
        self.assertEqual(second["replaces_id"], first["id"])

        server.click(second["id"])
        wait_until(lambda: self.windows.is_viewable(window), message="the window to show")
        wait_until(lambda: self.windows.active() == window, message="the window to take focus")

    # --- no notification service -----------------------------------------------------------

    def watch_notify_calls(self):
        """A queue that gets one item per Notify call as the bus routes it, watched from now."""
        monitor = subprocess.Popen(
            ["dbus-monitor", "--address", self.desktop.env["DBUS_SESSION_BUS_ADDRESS"],
             f"type='method_call',interface='{NOTIFICATIONS}',member='Notify'"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(monitor.wait)
        self.addCleanup(monitor.terminate)
        ready, calls = threading.Event(), queue.Queue()

        def read():
            for line in monitor.stdout:
                # The bus takes the monitor's name from it once it watches.
                if "member=NameLost" in line:
                    ready.set()
                elif line.startswith("method call") and "member=Notify" in line:
                    calls.put(line)
        threading.Thread(target=read, daemon=True).start()
        self.assertTrue(ready.wait(20), "dbus-monitor did not start watching")
        return calls

    def test_without_a_notification_service_the_page_keeps_working(self):
        self.assertFalse(self.bus.name_has_owner(NOTIFICATIONS))
        notify_calls = self.watch_notify_calls()
        program, window, item = self.start_program()
        self.notify("unheard-1", tag="chat")
        self.notify("unheard-2", tag="chat")
        self.notify("unheard-3")
        # The barrier: the bus has routed all three to no one before the service starts.
        for _ in range(3):
            notify_calls.get(timeout=20)

        # A service that starts later gets what comes next, after the failed ones were answered:
        # notifications go out one at a time.
        server = self.start_server()
        self.notify("heard", tag="chat")
        heard = server.wait("notify")
        self.assertEqual(heard["summary"], "heard")
        self.assertEqual(heard["replaces_id"], 0)
        self.wait_event("show", "heard")
        for name in ("unheard-1", "unheard-2", "unheard-3"):
            self.assertNotIn("show", self.events_of(name))
        self.assertTrue(program.alive())
        lines = [line for line in program.stderr().splitlines() if "notification" in line]
        self.assertEqual(len(lines), 1, lines)


if __name__ == "__main__":
    harness.main()
