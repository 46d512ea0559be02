#!/usr/bin/env python3
"""Screen sharing on Wayland, through the desktop's ScreenCast portal and PipeWire.

Under the headless sway of the Wayland stage, with real `pipewire` and `wireplumber` run as the
session's user and a PipeWire video source of known frames (screen_source: red, green, blue and
white quadrants, 1920x1080 at 30 frames/s), a fake ScreenCast portal (screencast_portal.py) is
started by the session bus from its own service folder when the program asks for it. A service
page's getDisplayMedia() brings the program's question; "Share screen" (Alt+S) goes on to the
portal, and the page's track carries the source's frames, scaled to what the page asked; a
canvas in the page reads them, and the tray's tooltip says the screen is shared while the track
lives. Each row ends the share its own way, and what the portal, the tray and the page saw is
checked: the page stopping its track closes the portal's session, and a share after it in the
same run asks again and hands the portal its restore token; the desktop closing the
session, the portal leaving the bus, and the shared PipeWire node going as its process is
killed (as a compositor's crash takes it), end the track (its `ended` fires, once); a reload,
the page's renderer dying (the page then loads again by itself) and the window closing (the
program then quits) end the share; a second peer connection that gets the track on loopback
receives it at the source's size with its pattern (its decoded frames read in the page); on a
still screen (a source that sends three frames, then nothing) the page keeps getting the last
frame again; a page with a strict connect-src still gets its frames. Cancel in
the portal's picker and in the program's question gives NotAllowedError, and a page of another
origin is refused without a question. A portal without the ScreenCast interface, and no portal
on the bus at all (test_activation.py), give NotAllowedError, one notice and one `[capture]`
line saying why.
"""

import json
import os
import pathlib
import re
import signal
import subprocess
import unittest

import dbus

import harness
from harness import REPORT_JS, TwoServicesTest, wait_until
from test_page_recovery import renderers
from test_tray import FakeWatcher, TrayItem

# Qt on Wayland adds the application's name to a dialog's title.
QUESTION_TITLE = "Share screen( — .*)?"
SOURCE = (1920, 1080, 30)
PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"

# At the test's command the page shares (with the constraints in the command), stops its track or
# reloads. With a track it draws frames into a canvas until one shows the source's pattern and
# reports the track's settings and the colours at the quadrants' centres.
PAGE = """<!doctype html><title>Share</title><video id="screen" autoplay muted></video><script>
%s
var track = null;
var load = String(Math.random());
function colours(image, width, height) {
  var canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  var context = canvas.getContext("2d");
  context.drawImage(image, 0, 0);
  var w = canvas.width, h = canvas.height;
  return [[w / 4, h / 4], [3 * w / 4, h / 4], [w / 4, 5 * h / 8], [3 * w / 4, 5 * h / 8]].map(
    function (p) { return Array.from(context.getImageData(p[0], p[1], 1, 1).data.slice(0, 3)); });
}
function share(constraints) {
  navigator.mediaDevices.getDisplayMedia(constraints).then(function (stream) {
    track = stream.getVideoTracks()[0];
    track.addEventListener("ended", function () { report("ended", track.readyState); });
    var video = document.getElementById("screen");
    video.srcObject = stream;
    // Each frame the page shows, the first dozen reported.
    var shown = 0;
    video.requestVideoFrameCallback(function tick() {
      shown += 1;
      if (shown <= 12) { report("frames", String(shown)); }
      video.requestVideoFrameCallback(tick);
    });
    var frames = 0;
    video.requestVideoFrameCallback(function frame() {
      frames += 1;
      var points = colours(video, video.videoWidth, video.videoHeight);
      if (points[0][0] < 128 && frames < 200) { video.requestVideoFrameCallback(frame); return; }
      report("shared", {settings: track.getSettings(), frame: [video.videoWidth,
                        video.videoHeight], points: points, state: track.readyState});
    });
  }, function (error) { report("refused", error.name); });
}
// A second peer connection gets the track on loopback; its frames are read as they are decoded
// (a remote video drawn from an element reads black under software compositing).
async function peer() {
  var sender = new RTCPeerConnection(), receiver = new RTCPeerConnection();
  sender.onicecandidate = function (e) { if (e.candidate) receiver.addIceCandidate(e.candidate); };
  receiver.onicecandidate = function (e) { if (e.candidate) sender.addIceCandidate(e.candidate); };
  var received = new Promise(function (resolve) {
    receiver.ontrack = function (e) { resolve(e.track); };
  });
  sender.addTrack(track);
  await sender.setLocalDescription(await sender.createOffer());
  await receiver.setRemoteDescription(sender.localDescription);
  await receiver.setLocalDescription(await receiver.createAnswer());
  await sender.setRemoteDescription(receiver.localDescription);
  var reader = new MediaStreamTrackProcessor({track: await received}).readable.getReader();
  for (var frames = 1; ; frames++) {
    var frame = (await reader.read()).value;
    var size = [frame.displayWidth, frame.displayHeight];
    var points = colours(frame, size[0], size[1]);
    frame.close();
    if (points[0][0] >= 128 || frames >= 100) {
      report("peer", {frame: size, points: points});
      break;
    }
  }
  reader.cancel();
  sender.close();
  receiver.close();
}
var done = {};
setInterval(function () {
  fetch("/command").then(function (r) { return r.text(); }).then(function (command) {
    if (!command || done[command]) { return; }
    done[command] = true;
    if (command.indexOf("share ") === 0) { share(JSON.parse(command.slice(6))); }
    if (command.indexOf("stop") === 0) { track.stop(); report(command, track.readyState); }
    if (command === "reload") { location.reload(); }
    if (command === "peer") { peer().catch(function (e) { report("peer", String(e)); }); }
  }).catch(function () {});
}, 100);
report("loaded", load);
</script>""" % REPORT_JS

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)


def near(rgb, expected, tolerance=48):
    """I420 and the page's drawing move colours a little."""
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, expected))


class WaylandScreenSharingTest(TwoServicesTest):

    @classmethod
    def setUpClass(cls):
        if harness.DESKTOP_KIND != "wayland":
            raise unittest.SkipTest("the portal's path is for Wayland (the wayland stage)")
        super().setUpClass()
        try:
            cls.start_pipewire()
        except BaseException:
            cls.desktop.close()
            cls.service.close()
            raise

    @classmethod
    def start_pipewire(cls):
        desktop = cls.desktop
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(desktop.base),
               "XDG_RUNTIME_DIR": str(desktop.runtime),
               "DBUS_SESSION_BUS_ADDRESS": desktop.env["DBUS_SESSION_BUS_ADDRESS"]}

        cls.pipewire_env = env
        log = open(desktop.base / "pipewire.log", "wb")
        cls.addClassCleanup(log.close)
        cls.pipewire_log = log
        cls.run_as_user("pipewire", stdout=log, stderr=subprocess.STDOUT)
        socket = desktop.runtime / "pipewire-0"
        wait_until(socket.exists, message="PipeWire's socket")
        cls.run_as_user("wireplumber", stdout=log, stderr=subprocess.STDOUT)
        # A screen that changes at every frame, and one that is still after its first frames;
        # "own" is started by the row that ends its source.
        node_files = {name: str(desktop.base / f"{name}.node")
                      for name in ("moving", "still", "own")}
        cls.node_files = node_files
        cls.start_source("moving")
        cls.start_source("still", 3)
        config = desktop.base / "portal.json"
        config.write_text(json.dumps({"node_files": node_files, "size": SOURCE[:2],
                                      "pipewire_socket": str(socket)}))
        portal = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screencast_portal.py")
        (desktop.services / "org.freedesktop.portal.Desktop.service").write_text(
            f"[D-BUS Service]\nName={PORTAL}\nExec=/usr/bin/python3 {portal} {config}\n")
        os.chmod(config, 0o644)

    @classmethod
    def run_as_user(cls, *command, **kwargs):
        process = subprocess.Popen([*cls.desktop.command_prefix, *command],
                                   env=cls.pipewire_env, stdin=subprocess.DEVNULL, **kwargs)
        cls.desktop.processes.append(process)
        return process

    @classmethod
    def start_source(cls, name, still_after=None):
        """A video source whose node the portal shares as `name`."""
        extra = () if still_after is None else (str(still_after),)
        source = cls.run_as_user(os.environ["SCREEN_SOURCE_BIN"], *map(str, SOURCE), *extra,
                                 stdout=subprocess.PIPE, stderr=cls.pipewire_log, text=True)
        node_line = source.stdout.readline()
        if not node_line.startswith("node "):
            raise RuntimeError("the video source did not start")
        pathlib.Path(cls.node_files[name]).write_text(node_line)
        os.chmod(cls.node_files[name], 0o644)
        return source

    def setUp(self):
        super().setUp()
        self.bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.bus.close)
        # Started by the bus at this call, where it does not run yet.
        self.control("Reset")
        self.command_due = []
        self.service.set_route("/command", self.command)
        self.watcher = FakeWatcher(self.desktop)
        self.addCleanup(self.watcher.stop)
        keyboard = self.windows.keyboard()

        def end():
            keyboard.terminate()
            keyboard.wait(timeout=10)
        self.addCleanup(end)

    def control(self, method, *arguments):
        portal = self.bus.get_object(PORTAL, PORTAL_PATH)
        return getattr(portal, method)(*arguments, dbus_interface="test.FakeScreenCast")

    def calls(self):
        return json.loads(self.control("Calls"))

    def command(self, request):
        command = self.command_due.pop(0) if self.command_due else ""
        return 200, [("Content-Type", "text/plain")], command.encode()

    def ask(self, constraints):
        self.command_due.append("share " + json.dumps(constraints))

    def answer_question(self, program, keys):
        try:
            question = self.windows.wait_visible(title=QUESTION_TITLE, pid=program.pid)
        except AssertionError:
            print(program.stderr(), [(v.get("name"), v.get("pid")) for v in self.windows.views()])
            raise
        self.windows.activate(question)
        wait_until(lambda: self.windows.active() == question,
                   message="the question to take the focus")
        self.desktop.run("wtype", *keys)
        wait_until(lambda: not self.windows.is_viewable(question),
                   message="the question to go away")

    def share(self, program, constraints):
        self.ask(constraints)
        self.answer_question(program, ["-M", "alt", "s", "-m", "alt"])
        try:
            return json.loads(self.service.wait_report("shared", timeout=30))
        except AssertionError:
            print(program.stderr(), self.service.reports("refused"), self.calls())
            raise

    def start_page(self, headers=()):
        self.service.set_page("/", PAGE, headers=headers)
        program, window = self.start_and_wait()
        self.service.wait_report("loaded")
        return program

    def tooltip(self, program):
        item = TrayItem(self.bus, self.watcher.wait(
            "registered", lambda event: event["pid"] == program.pid))
        return str(item.prop("ToolTip")[2])

    def assert_frames(self, shared, size, rate):
        self.assertEqual(shared["frame"], list(size))
        settings = shared["settings"]
        self.assertEqual((settings["width"], settings["height"]), size)
        self.assertEqual(settings["frameRate"], rate)
        self.assertEqual(settings["displaySurface"], "monitor")
        self.assertEqual(shared["state"], "live")
        for got, expected in zip(shared["points"], (RED, GREEN, BLUE, WHITE)):
            self.assertTrue(near(got, expected), f"{got} is not near {expected}")

    def test_shares_and_ends(self):
        """(description, headers, constraints, size and rate the page gets, how it ends)."""
        strict = (("Content-Security-Policy",
                   "default-src 'self'; script-src 'self' 'unsafe-inline'; connect-src 'self'"),)
        cases = [
            ("the page stops its track", (), {"video": {"width": 1280, "height": 720,
                                                        "frameRate": 15}},
             "moving", (1280, 720), 15, "stop"),
            ("the desktop closes the session", (), {"video": True}, "moving", (1920, 1080), 30,
             "desktop"),
            ("the portal leaves the bus", (), {"video": True}, "moving", (1920, 1080), 30,
             "portal"),
            ("a reload during the share", (), {"video": {"width": {"max": 960}}}, "moving",
             (960, 540), 30, "reload"),
            ("a page with a strict connect-src", strict, {"video": True}, "moving", (1920, 1080),
             30, "stop"),
            # It sent three frames: the page shows more only as the last one is sent again.
            ("a still screen", (), {"video": True}, "still", (1920, 1080), 30, "still"),
            ("a second peer on loopback", (), {"video": True}, "moving", (1920, 1080), 30,
             "peer"),
            # A source of the row's own, whose process is killed during the share.
            ("PipeWire's source goes", (), {"video": True}, "own", (1920, 1080), 30, "source"),
            ("the page's renderer dies", (), {"video": True}, "moving", (1920, 1080), 30,
             "renderer"),
            ("the window closes", (), {"video": True}, "moving", (1920, 1080), 30, "close"),
        ]
        for description, headers, constraints, source, size, rate, ending in cases:
            with self.subTest(description):
                self.service.reset()
                self.control("Reset")
                self.control("SetSource", source)
                own = self.start_source("own") if source == "own" else None
                program = self.start_page(headers)
                try:
                    shared = self.share(program, constraints)
                    self.assert_frames(shared, size, rate)
                    self.assertEqual(self.control("OpenSessions"), 1)
                    self.assertRegex(self.tooltip(program), r"^Solvarinde Meet\nScreen shared "
                                     r"with 127\.0\.0\.1 since \d\d:\d\d$")
                    self.assertIn("[capture] %s shares the screen at %dx%d\n" % (
                        harness.SERVICE_BASE, *size), program.stderr())
                    if ending == "stop":
                        self.command_due.append("stop")
                        self.assertEqual(self.service.wait_report("stop"), "ended")
                        wait_until(lambda: "Session.Close" in self.calls(),
                                   message="the portal's session to be closed")
                        self.assertEqual(self.service.reports("ended"), [])
                        if not headers:
                            # Shared again in the same run: the portal's restore token goes
                            # with it, and the program's question comes all the same.
                            self.ask({"video": {"frameRate": 10}})
                            self.answer_question(program, ["-M", "alt", "s", "-m", "alt"])
                            wait_until(lambda: len(self.service.reports("shared")) == 2,
                                       message="the second share's frames")
                            self.assertIn("SelectSources types=3 cursor_mode=2 persist_mode=1 "
                                          "restore_token=restore-1", self.calls())
                            self.command_due.append("stop again")
                            self.assertEqual(self.service.wait_report("stop again"), "ended")
                            wait_until(lambda: self.calls().count("Session.Close") == 2,
                                       message="the second session to be closed")
                    elif ending == "desktop":
                        self.assertEqual(self.control("CloseSessions"), 1)
                        self.assertEqual(self.service.wait_report("ended"), "ended")
                        self.assertNotIn("Session.Close", self.calls())
                        # The page takes this command after the track ended: one "ended" only.
                        self.command_due.append("stop")
                        self.assertEqual(self.service.wait_report("stop"), "ended")
                        self.assertEqual(self.service.reports("ended"), ["ended"])
                    elif ending == "portal":
                        daemon = self.bus.get_object("org.freedesktop.DBus",
                                                     "/org/freedesktop/DBus")
                        os.kill(int(daemon.GetConnectionUnixProcessID(PORTAL)), signal.SIGTERM)
                        self.assertEqual(self.service.wait_report("ended"), "ended")
                        self.assertIn("share ended: the portal left the session bus",
                                      program.stderr())
                        self.control("Reset")  # a portal again, started by the bus
                    elif ending == "peer":
                        self.command_due.append("peer")
                        received = json.loads(self.service.wait_report("peer", timeout=60))
                        # The peer gets the screen at its size, not one its encoder lowered.
                        self.assertEqual(received["frame"], list(size))
                        for got, expected in zip(received["points"], (RED, GREEN, BLUE, WHITE)):
                            self.assertTrue(near(got, expected), f"{got} is not near {expected}")
                        self.command_due.append("stop")
                        self.assertEqual(self.service.wait_report("stop"), "ended")
                    elif ending == "source":
                        own.kill()
                        own.wait()
                        self.assertEqual(self.service.wait_report("ended"), "ended")
                        wait_until(lambda: "Session.Close" in self.calls(),
                                   message="the portal's session to be closed")
                        # The registry's removal of the node, or the stream's end where the
                        # session manager takes it down first: PipeWire's word either way.
                        self.assertRegex(program.stderr(), re.escape(
                            f"[capture] {harness.SERVICE_BASE} share ended: PipeWire: ") +
                            "(the shared screen went away|the stream was disconnected)\n")
                        self.command_due.append("stop")
                        self.assertEqual(self.service.wait_report("stop"), "ended")
                        self.assertEqual(self.service.reports("ended"), ["ended"])
                    elif ending == "renderer":
                        for pid in wait_until(lambda: renderers(program.pid),
                                              message="the page's renderer"):
                            try:
                                os.kill(pid, signal.SIGKILL)
                            except ProcessLookupError:
                                pass
                        wait_until(lambda: len(self.service.reports("loaded")) == 2,
                                   message="the page to load again")
                        wait_until(lambda: "Session.Close" in self.calls(),
                                   message="the portal's session to be closed")
                        self.assertIn(f"[capture] {harness.SERVICE_BASE} share ended: its page's "
                                      "process ended\n", program.stderr())
                    elif ending == "close":
                        self.windows.close(self.windows.wait_visible(pid=program.pid))
                        self.assertEqual(program.wait(timeout=30), 0)
                        wait_until(lambda: "Session.Close" in self.calls(),
                                   message="the portal's session to be closed")
                        self.assertIn(f"[capture] {harness.SERVICE_BASE} share ended: its window "
                                      "closed\n", program.stderr())
                    elif ending == "still":
                        wait_until(lambda: "8" in self.service.reports("frames"),
                                   message="the last frame to be sent again")
                        self.command_due.append("stop")
                        self.assertEqual(self.service.wait_report("stop"), "ended")
                    else:
                        self.command_due.append("reload")
                        wait_until(lambda: len(self.service.reports("loaded")) == 2,
                                   message="the page to load again")
                        wait_until(lambda: "Session.Close" in self.calls(),
                                   message="the portal's session to be closed")
                    if ending != "close":  # the program has quit, its tray item with it
                        wait_until(lambda: self.tooltip(program) == "Solvarinde Meet",
                                   message="the tray to drop the share")
                    if ending != "portal":
                        self.assertEqual(self.control("OpenSessions"), 0)
                        self.assertEqual(self.calls()[:2], [
                            "CreateSession",
                            "SelectSources types=3 cursor_mode=2 persist_mode=1"])
                finally:
                    program.stop()

    def test_cancel_gives_not_allowed(self):
        """(description, the portal's answer to Start, the keys for the program's question,
        the portal calls made)."""
        cases = [
            ("Cancel in the portal's picker", "cancel", ["-M", "alt", "s", "-m", "alt"],
             ["CreateSession", "SelectSources types=3 cursor_mode=2 persist_mode=1", "Start"]),
            ("Cancel in the program's question", "share", ["-k", "Escape"], []),
        ]
        for description, start_answer, keys, calls in cases:
            with self.subTest(description):
                self.service.reset()
                self.control("Reset")
                self.control("SetStartAnswer", start_answer)
                program = self.start_page()
                try:
                    self.ask({"video": True})
                    self.answer_question(program, keys)
                    self.assertEqual(self.service.wait_report("refused"), "NotAllowedError")
                    self.assertEqual(self.calls(), calls)
                    self.assertEqual(self.control("OpenSessions"), 0)
                    self.assertEqual(self.service.reports("shared"), [])
                finally:
                    program.stop()

    def test_a_portal_without_screen_casting_refuses_with_the_reason(self):
        self.control("SetScreenCast", False)
        program = self.start_page()
        window = self.windows.wait_visible(pid=program.pid)
        self.ask({"video": True})
        self.assertEqual(self.service.wait_report("refused"), "NotAllowedError")
        # Told why, once, in a dialog of the window's own; nothing asked.
        notices = wait_until(lambda: [w for w in self.windows.find(".*", pid=program.pid)
                                      if w != window], message="the notice")
        self.assertEqual(len(notices), 1)
        self.assertEqual(self.windows.find(QUESTION_TITLE, pid=program.pid), [])
        log = program.stderr()
        self.assertEqual(log.count("[capture] "), 1)
        self.assertIn(f"[capture] {harness.SERVICE_BASE} does not get the screen: the ScreenCast "
                      "portal failed: org.freedesktop.DBus.Error.InvalidArgs", log)
        self.assertEqual(self.calls(), [])

    def test_a_page_of_another_origin_is_refused_without_a_question(self):
        self.other.set_page("/", PAGE)
        self.other.set_route("/command", self.command)
        self.service.set_route("/", lambda request: (
            302, [("Location", self.other_base + "/")], b""))
        program = self.start()
        self.other.wait_report("loaded")
        self.ask({"video": True})
        self.assertEqual(self.other.wait_report("refused"), "NotAllowedError")
        # Refused as it asked: no question, nothing asked of the portal.
        self.assertIn(f"[capture] {self.other_base} asks for the screen: refused\n",
                      program.stderr())
        self.assertEqual(self.windows.find(QUESTION_TITLE, pid=program.pid), [])
        self.assertEqual(self.calls(), [])


if __name__ == "__main__":
    harness.main()
