#!/usr/bin/env python3
"""Screen sharing with the user's consent.

A service page's getDisplayMedia() after a click brings up the shell's question on the main
window. "Share screen" (Alt+S) gives the page a live video track of the whole 1920x1080 screen,
whose frames show the colour the test painted on the screen outside the program's window.
Escape, Return (Cancel is the default button) and closing the question refuse it as a browser
does, with NotAllowedError, and every request asks again. Where the engine lists the sources
(Qt 6.7 and later), the program's picker follows the question: it offers the screen, and
cancelling it refuses too. A page of another origin, at the top or in a frame of a service page,
is refused with no question; Qt 6.8 names no frame when it offers the sources, so there a frame
is asked about on its page's word and refused once the engine names it. While a capture may be live the
tray's tooltip says so, until the document that shares goes. Requests that meet in the engine's
queue are answered in turn: a frame's camera request made while the question is open waits for
the user's answer, and each answer reaches the request it was meant for.
"""

import ctypes
import json
import re

import dbus

import harness
from document_authority import Held
from harness import REPORT_JS, SERVICE_BASE, SERVICE_PORT, EndToEndTest, wait_until
from test_tray import FakeWatcher, TrayItem

QUESTION_TITLE = "Share screen"
# Qt 6.7 and later list the screens and windows: the program's picker comes after the question.
PICKER_TITLE = "Choose what to share"
PICKER = harness.QT_VERSION >= (6, 7)
# Qt 6.8 offers the sources before it asks for the permission, and the offer names no frame:
# the question comes for any frame of a service page, and the frame's origin is known, and
# checked, only once a source has been chosen.
SOURCES_OFFERED_FIRST = harness.QT_VERSION >= (6, 8)
SCREEN = (1920, 1080)
# Painted on the root window: what the screen shows where no window is.
ROOT_COLOUR = (0xFF, 0x80, 0x00)

# A share button; each click asks for the screen. With the screen, the page draws the first
# frame that is not all black into a canvas (giving up after 100 frames) and reports the track's
# settings and the colours on a grid of points.
SHARE_PAGE = """<!doctype html><title>Share</title>
<style>body { margin: 0 } #share { position: absolute; left: 100px; top: 100px; width: 300px;
height: 200px } video { position: absolute; left: 500px; top: 100px; width: 160px;
height: 90px }</style>
<button id="share">share</button><video id="screen" autoplay muted></video><script>
%s
var NAME = "NAME_PLACEHOLDER";
var attempts = 0;
function colours(video) {
  var canvas = document.createElement("canvas");
  canvas.width = video.videoWidth;
  canvas.height = video.videoHeight;
  var context = canvas.getContext("2d");
  context.drawImage(video, 0, 0);
  var points = [];
  for (var y = 60; y < canvas.height; y += 120) {
    for (var x = 60; x < canvas.width; x += 120) {
      var rgb = context.getImageData(x, y, 1, 1).data;
      points.push([x, y, rgb[0], rgb[1], rgb[2]]);
    }
  }
  return points;
}
document.getElementById("share").addEventListener("click", function () {
  var attempt = ++attempts;
  navigator.mediaDevices.getDisplayMedia({video: true}).then(function (stream) {
    var track = stream.getVideoTracks()[0];
    var settings = track.getSettings();
    var video = document.getElementById("screen");
    video.srcObject = stream;
    // The engine shows a black frame before the first one captured.
    var frames = 0;
    video.requestVideoFrameCallback(function frame() {
      var points = colours(video);
      frames += 1;
      var black = points.every(function (p) { return p[2] + p[3] + p[4] === 0; });
      if (black && frames < 100) { video.requestVideoFrameCallback(frame); return; }
      report(NAME + "-shared-" + attempt, {
        tracks: stream.getTracks().map(function (t) { return t.kind + ":" + t.readyState; }),
        width: settings.width, height: settings.height,
        frame: [video.videoWidth, video.videoHeight], frames: frames, points: points});
    });
  }, function (error) { report(NAME + "-refused-" + attempt, error.name); });
});
var reloadAsked = false;
setInterval(function () {
  fetch("/command").then(function (r) { return r.text(); }).then(function (command) {
    if (command === "reload" && !reloadAsked) { reloadAsked = true; location.reload(); }
  }).catch(function () {});
}, 200);
// Each move reports where it came and how many presses the page had taken by then.
var presses = 0;
window.addEventListener("mousedown", function () { presses += 1; }, true);
window.addEventListener("mousemove", function (event) {
  report(NAME + "-pointer", {x: event.clientX, y: event.clientY, presses: presses});
});
var box = document.getElementById("share").getBoundingClientRect();
report(NAME + "-loaded", String(Math.random()));
report(NAME + "-box", {x: Math.round(box.left + box.width / 2),
                       y: Math.round(box.top + box.height / 2)});
</script>""" % REPORT_JS

# A service page holding a page of another origin in a frame over all of it, with the screen
# capture permission of the frame policy, so that the frame's request reaches the program.
FRAMING_PAGE = """<!doctype html><title>Framing</title>
<style>body { margin: 0 } iframe { position: fixed; left: 0; top: 0; width: 100%%;
height: 100%%; border: 0 }</style>
<iframe allow="display-capture" src="%s"></iframe>"""


# Requests that meet in the engine's queue. A click asks for the screen (twice at once where
# "twice" is in the address); at the test's "camera" command a frame of the page asks for the
# camera (a frame's requests reach the engine beside its page's, which the page's own are not:
# they wait in the page until the one before them is answered); at "reload" the page reloads.
QUEUE_PAGE = """<!doctype html><title>Queue</title>
<style>body { margin: 0 } #share { position: absolute; left: 100px; top: 100px; width: 300px;
height: 200px } iframe { position: absolute; left: 500px; top: 100px }</style>
<button id="share">share</button>
<iframe id="frame" allow="camera; microphone" src="/frame"></iframe><script>
%s
var documentId = String(Math.random());
var asked = 0;
function outcome(stream) {
  return "live:" + stream.getTracks().map(function (t) { return t.kind + ":" + t.readyState; });
}
function screen() {
  var attempt = ++asked;
  navigator.mediaDevices.getDisplayMedia({video: true}).then(function (stream) {
    report("screen-" + attempt, {document: documentId, outcome: outcome(stream)});
  }, function (error) {
    report("screen-" + attempt, {document: documentId, outcome: "refused:" + error.name});
  });
}
document.getElementById("share").addEventListener("click", function () {
  screen();
  if (location.search.indexOf("twice") >= 0) { screen(); }
});
if (location.search.indexOf("held") >= 0) {
  // Its response never ends: the page stays loading.
  var image = document.createElement("img");
  image.src = "/held-image";
  document.body.appendChild(image);
}
var done = {};
setInterval(function () {
  fetch("/command").then(function (r) { return r.text(); }).then(function (command) {
    if (!command || done[command]) { return; }
    done[command] = true;
    if (command === "reload") { location.reload(); }
    if (command === "leave") { location.href = "/queue?left"; }
    if (command === "camera") {
      document.getElementById("frame").contentWindow.postMessage("camera", "*");
    }
  }).catch(function () {});
}, 100);
var load = Number(sessionStorage.getItem("load") || 0) + 1;
sessionStorage.setItem("load", String(load));
window.addEventListener("mousemove", function () { report("queue-pointer-" + load, "in"); },
                        {once: true});
var box = document.getElementById("share").getBoundingClientRect();
report("queue-loaded", documentId);
report("queue-box", {x: Math.round(box.left + box.width / 2),
                     y: Math.round(box.top + box.height / 2)});
</script>""" % REPORT_JS

QUEUE_FRAME = """<!doctype html><script>
%s
window.addEventListener("message", function () {
  navigator.mediaDevices.getUserMedia({video: true}).then(function (stream) {
    report("camera", "live:" + stream.getTracks().map(function (t) { return t.kind; }));
  }, function (error) { report("camera", "refused:" + error.name); });
});
</script>""" % REPORT_JS


def share_page(name):
    return SHARE_PAGE.replace("NAME_PLACEHOLDER", name)


def paint_root(display, rgb):
    """Sets the root window's background to `rgb` and clears it, as xsetroot -solid does."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x11.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise RuntimeError(f"cannot open display {display}")
    root = x11.XDefaultRootWindow(connection)
    red, green, blue = rgb
    x11.XSetWindowBackground(connection, root, (red << 16) | (green << 8) | blue)
    x11.XClearWindow(connection, root)
    x11.XSync(connection, 0)
    x11.XCloseDisplay(connection)


def near(rgb, expected, tolerance=40):
    """The capture goes through a video encoding, which moves colours a little."""
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, expected))


class ScreenSharingTest(EndToEndTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        paint_root(cls.desktop.env["DISPLAY"], ROOT_COLOUR)

    def setUp(self):
        super().setUp()
        self.reload_due = False
        self.service.set_route("/command", self.command)

    def command(self, request):
        command, self.reload_due = (b"reload" if self.reload_due else b""), False
        return 200, [], command

    # --- helpers ---------------------------------------------------------------------------

    def questions(self, program):
        self.windows.sync()
        return self.windows.find(QUESTION_TITLE, pid=program.pid)

    def click_share(self, window, name, first):
        """A real click on the page's share button `name`."""
        self.click_link(window, box=name + "-box", pointer=name + "-pointer", first=first)

    def press_taken(self, name, answered):
        """Returns once the page `name` has taken a press of the click just made, clicking again
        where it dropped it: the engine drops presses on a frame of another origin for a while
        after the frame was laid out. A move after the click, to a point the pointer has not
        been at, reaches the page after the press would have: its report says whether the page
        took one. Where the press was taken its answer (`answered`) may come first, and a
        question of the program's may then stand under the pointer and take the move."""
        pointer = name + "-pointer"
        box = json.loads(self.service.wait_report(name + "-box"))
        for step in range(1, 100):
            self.desktop.run("xdotool", "mousemove_relative", "--sync", str(step), str(step))
            there = {"x": box["x"] + step, "y": box["y"] + step}
            moved = wait_until(
                lambda: answered() or [report for report in map(json.loads,
                                                                self.service.reports(pointer))
                                       if {"x": report["x"], "y": report["y"]} == there],
                interval=0.1, message="the page to report the move after the click")
            self.desktop.run("xdotool", "mousemove_relative", "--sync", "--", str(-step),
                             str(-step))
            if moved is True or moved[0]["presses"]:
                return
            self.desktop.run("xdotool", "click", "1")
        self.fail("the page took no press")

    def wait_question(self, program):
        question = self.windows.wait_visible(title=QUESTION_TITLE, pid=program.pid)
        self.windows.activate(question)
        wait_until(lambda: self.windows.active() == question,
                   message="the question to take the focus")
        return question

    def answer(self, question, way):
        if way == "close":
            self.windows.close(question)
        else:
            self.desktop.run("xdotool", "key", "--clearmodifiers", way)
        wait_until(lambda: not self.windows.is_viewable(question),
                   message="the question to go away")

    def consent(self, program, source="alt+s"):
        """Answers the question with "Share screen". Where the engine lists the sources, the
        picker comes next, with the primary screen chosen, and is answered with `source`: its
        "Share" by default."""
        self.answer(self.wait_question(program), "alt+s")
        if PICKER:
            picker = self.windows.wait_visible(title=PICKER_TITLE, pid=program.pid)
            self.windows.activate(picker)
            wait_until(lambda: self.windows.active() == picker,
                       message="the picker to take the focus")
            self.answer(picker, source)

    def share(self, program, name, attempt):
        """Consents, and returns what the page reports of the capture."""
        self.consent(program)
        return json.loads(self.service.wait_report(f"{name}-shared-{attempt}"))

    def outer_rect(self, window, margin=50):
        """The window's area on the screen, its frame and a margin around it included."""
        info = self.desktop.run("xwininfo", "-id", str(window)).stdout
        left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        width, height = self.windows.geometry(window)
        return left - margin, top - margin, left + width + margin, top + height + margin

    # --- tests -----------------------------------------------------------------------------

    def test_the_user_answers_each_request_and_shares_the_whole_screen(self):
        self.service.set_page("/", share_page("room"))
        program, window = self.start_and_wait()
        attempt = 0
        refusals = [("Escape", "Escape"), ("Return, Cancel being the default", "Return"),
                    ("closing the question", "close")]
        for description, way in refusals:
            with self.subTest(description):
                attempt += 1
                self.click_share(window, "room", first=attempt == 1)
                self.answer(self.wait_question(program), way)
                self.assertEqual(self.service.wait_report(f"room-refused-{attempt}"),
                                 "NotAllowedError")
                self.assertEqual(self.service.reports(f"room-shared-{attempt}"), [])

        with self.subTest("Share screen, by its mnemonic"):
            attempt += 1
            self.click_share(window, "room", first=False)
            shared = self.share(program, "room", attempt)
            self.assertEqual(shared["tracks"], ["video:live"])
            self.assertEqual((shared["width"], shared["height"]), SCREEN)
            self.assertEqual(tuple(shared["frame"]), SCREEN)
            left, top, right, bottom = self.outer_rect(window)
            outside = [p for p in shared["points"]
                       if not (left <= p[0] < right and top <= p[1] < bottom)]
            inside = [p for p in shared["points"] if p not in outside]
            self.assertGreaterEqual(len(outside), 20, shared["points"])
            for x, y, *rgb in outside:
                self.assertTrue(near(rgb, ROOT_COLOUR), f"({x}, {y}) shows {rgb}")
            # The program's window is where it is on the screen, over the painted root.
            self.assertTrue(any(not near(rgb, ROOT_COLOUR) for _, _, *rgb in inside), inside)
            self.assertEqual(self.service.reports(f"room-refused-{attempt}"), [])
            if PICKER:
                # The one screen was offered, and chosen.
                self.assertRegex(program.stderr(), rf"\[capture\] {re.escape(SERVICE_BASE)} chose "
                                 r'screen "[^"\n]+" of 1 screen\(s\) and \d+ window\(s\) offered\n')

        if PICKER:
            with self.subTest("cancelling the choice of a source"):
                attempt += 1
                self.click_share(window, "room", first=False)
                self.consent(program, source="Escape")
                self.assertEqual(self.service.wait_report(f"room-refused-{attempt}"),
                                 "NotAllowedError")
                self.assertEqual(self.service.reports(f"room-shared-{attempt}"), [])
                self.assertRegex(program.stderr(), rf"\[capture\] {re.escape(SERVICE_BASE)} chose "
                                 r"no source of 1 screen\(s\) and \d+ window\(s\) offered: "
                                 r"cancelled\n")

        with self.subTest("a grant is not remembered"):
            attempt += 1
            self.click_share(window, "room", first=False)
            self.answer(self.wait_question(program), "Escape")
            self.assertEqual(self.service.wait_report(f"room-refused-{attempt}"),
                             "NotAllowedError")
        self.assertTrue(program.alive())

    def test_another_origin_is_refused_without_a_question(self):
        other = f"http://localhost:{SERVICE_PORT}"
        cases = [
            ("a page of another origin reached by a redirect", "foreign-top", False,
             lambda: self.service.set_route(
                 "/", lambda request: (302, [("Location", other + "/share")], b""))),
            ("a frame of another origin in a service page", "foreign-frame",
             SOURCES_OFFERED_FIRST,
             lambda: self.service.set_page("/", FRAMING_PAGE % (other + "/share"))),
        ]
        for description, name, asked, serve in cases:
            with self.subTest(description):
                self.service.reset()
                serve()
                self.service.set_page("/share", share_page(name))
                program = self.start()
                try:
                    window = self.windows.wait_visible(pid=program.pid)
                    self.click_share(window, name, first=True)
                    self.press_taken(name, lambda: bool(
                        self.questions(program) if asked
                        else self.service.reports(f"{name}-refused-1")))
                    if asked:
                        # The user consents, on the word of the page at the top, and chooses
                        # the screen; the frame is refused once the engine names it.
                        self.consent(program)
                    # The page's answer is the barrier: the program decided before the engine
                    # answered the page.
                    self.assertEqual(self.service.wait_report(f"{name}-refused-1"),
                                     "NotAllowedError")
                    log = program.stderr()
                    self.assertIn(f"[capture] {other} asks for the screen: refused\n", log)
                    self.assertNotIn(f"[capture] {other} gets", log)
                    self.assertEqual("asking the user" in log, asked)
                    self.assertEqual(self.questions(program), [])
                finally:
                    program.stop()

    def test_requests_meeting_in_the_engine_are_answered_in_turn(self):
        """Each case: the page's results, how many questions came, and the tray's tooltip."""
        bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(bus.close)
        watcher = FakeWatcher(self.desktop)
        self.addCleanup(watcher.stop)
        shared_tooltip = (r"^Solvarinde Meet\nScreen shared with 127\.0\.0\.1 since \d\d:\d\d, "
                          r"until its page stops sharing or is left$")
        live = "live:video:live"

        def camera_while_asked(program):
            # The frame's camera request comes while the question is open: it waits for the
            # screen request's answer, which the user gives.
            self.command_due = "camera"
            wait_until(lambda: "[permission] camera or microphone for "
                               f"{SERVICE_BASE}/ waits for 1 request(s) before it\n"
                               in program.stderr() or self.service.reports("camera"),
                       message="the camera request to reach the program")
            self.consent(program)
            return 1

        def reload_while_asked(program):
            # The question goes with its document; the next document's request is asked once.
            first = self.service.wait_report("queue-loaded")
            self.command_due = "reload"
            wait_until(lambda: len(self.service.reports("queue-loaded")) == 2,
                       message="the page to load again")
            self.assertNotEqual(self.service.reports("queue-loaded")[1], first)
            wait_until(lambda: self.questions(program) == [],
                       message="the question to go with its document")
            self.windows.activate(self.window)
            self.click_from_afar("queue-pointer-2")
            self.consent(program)
            return 2

        def twice(program):
            self.consent(program)
            self.consent(program)
            return 2

        cases = [
            # (description, query, steps, screen outcomes of the last document, camera, questions)
            ("a camera request while the question is open", "", camera_while_asked,
             [live], "live:video"),
            ("a reload while the question is open", "", reload_while_asked, [live], None),
            ("two getDisplayMedia() calls", "?twice", twice, [live, live], None),
        ]
        for description, query, steps, screens, camera in cases:
            with self.subTest(description):
                self.service.reset()
                self.command_due = ""
                self.service.set_route("/", lambda request, query=query: (
                    (302, [("Location", "/queue" + query)], b"")))
                self.service.set_page("/queue", QUEUE_PAGE)
                self.service.set_page("/frame", QUEUE_FRAME)
                self.service.set_route("/command", self.queue_command)
                program = self.start(extra_env={
                    "QTWEBENGINE_CHROMIUM_FLAGS": "--use-fake-device-for-media-stream"})
                try:
                    self.window = self.windows.wait_visible(pid=program.pid)
                    item = TrayItem(bus, watcher.wait(
                        "registered", lambda event, pid=program.pid: event["pid"] == pid))
                    self.click_from_afar("queue-pointer-1")
                    self.wait_question(program)
                    questions = steps(program)
                    document = self.service.reports("queue-loaded")[-1]
                    for attempt, expected in enumerate(screens, start=1):
                        reported = json.loads(self.service.wait_report(f"screen-{attempt}"))
                        self.assertEqual(reported, {"document": document, "outcome": expected})
                    if camera:
                        self.assertEqual(self.service.wait_report("camera"), camera)
                    # Each answer the engine applied reached the page: no request is left.
                    self.assertEqual(self.questions(program), [])
                    self.assertEqual(program.stderr().count("asks for the screen: asking the "
                                                            "user\n"), questions)
                    self.assertEqual(len(self.service.reports(f"screen-{len(screens) + 1}")), 0)
                    self.assertRegex(str(item.prop("ToolTip")[2]), shared_tooltip)
                finally:
                    program.stop()

    def test_the_tray_follows_a_new_document_of_a_page_still_loading(self):
        """The engine tells of no start of a navigation while a load is in progress: the page
        here stays loading an image whose response never ends, and the next document commits
        unannounced. The capture goes with the document that made it all the same."""
        bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(bus.close)
        watcher = FakeWatcher(self.desktop)
        self.addCleanup(watcher.stop)
        held = Held()
        self.addCleanup(held.end)
        self.command_due = ""
        self.service.set_route("/held-image", held)
        self.service.set_route("/", lambda request: (302, [("Location", "/queue?held")], b""))
        self.service.set_page("/queue", QUEUE_PAGE)
        self.service.set_page("/frame", QUEUE_FRAME)
        self.service.set_route("/command", self.queue_command)
        program = self.start()
        window = self.windows.wait_visible(pid=program.pid)
        item = TrayItem(bus, watcher.wait("registered",
                                          lambda event: event["pid"] == program.pid))

        def tooltip():
            return str(item.prop("ToolTip")[2])

        self.assertTrue(held.asked.wait(20), "the page did not ask for its image")
        self.window = window
        self.click_from_afar("queue-pointer-1")
        self.consent(program)
        self.assertEqual(json.loads(self.service.wait_report("screen-1"))["outcome"],
                         "live:video:live")
        self.assertRegex(tooltip(), r"^Solvarinde Meet\nScreen shared with 127\.0\.0\.1 since ")

        self.command_due = "leave"
        self.service.wait_for("/queue", where=lambda request: request.query == "left")
        wait_until(lambda: len(self.service.reports("queue-loaded")) == 2,
                   message="the next document to load")
        wait_until(lambda: tooltip() == "Solvarinde Meet",
                   message="the tooltip to drop the sharing")
        self.assertTrue(program.alive())

    def click_from_afar(self, pointer):
        """A click on the queue page's button, the pointer coming from elsewhere: a move to
        where the pointer already is would never end."""
        self.desktop.run("xdotool", "mousemove", "--sync", "0", "0")
        self.click_link(self.window, box="queue-box", pointer=pointer)

    def queue_command(self, request):
        """The test's command for the page, once."""
        command, self.command_due = self.command_due, ""
        return 200, [("Content-Type", "text/plain")], command.encode()

    def test_the_tray_says_while_the_screen_may_be_shared(self):
        bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(bus.close)
        watcher = FakeWatcher(self.desktop)
        self.addCleanup(watcher.stop)
        self.service.set_page("/", share_page("room"))
        program, window = self.start_and_wait()
        item = TrayItem(bus, watcher.wait("registered",
                                          lambda event: event["pid"] == program.pid))

        def tooltip():
            return str(item.prop("ToolTip")[2])

        self.assertEqual(tooltip(), "Solvarinde Meet")
        first_document = self.service.wait_report("room-loaded")
        self.click_share(window, "room", first=True)
        self.share(program, "room", 1)
        shared = wait_until(lambda: tooltip() != "Solvarinde Meet" and tooltip(),
                            message="the tooltip to say the screen is shared")
        self.assertRegex(shared, r"^Solvarinde Meet\nScreen shared with 127\.0\.0\.1 since "
                                 r"\d\d:\d\d, until its page stops sharing or is left$")

        # A new document: the capture went with the old one.
        self.reload_due = True
        wait_until(lambda: len(self.service.reports("room-loaded")) == 2,
                   message="the page to load again")
        self.assertNotEqual(self.service.reports("room-loaded")[1], first_document)
        wait_until(lambda: tooltip() == "Solvarinde Meet",
                   message="the tooltip to drop the sharing")
        self.assertTrue(program.alive())


if __name__ == "__main__":
    harness.main()
