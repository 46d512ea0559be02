#!/usr/bin/env python3
"""The web view's policies in the real engine: camera and microphone by the top-level
document's origin, real calls, new windows, downloads and the file chooser."""

import json
import os
import re
import secrets

import harness
from harness import REPORT_JS, SERVICE_BASE, TwoServicesTest, wait_until

# The engine's own fake camera and microphone; its fake permission prompt is not used, so every
# answer below comes from the program.
FAKE_DEVICES = {"QTWEBENGINE_CHROMIUM_FLAGS": "--use-fake-device-for-media-stream"}

# Pages report once that the pointer reaches them: clicks sent before that may be lost.
POINTER_JS = """
document.addEventListener("mousemove", function once() {
  document.removeEventListener("mousemove", once);
  report("pointer", "ready");
});
"""

MEDIA_JS = """
function media(name) {
  return navigator.mediaDevices.getUserMedia({video: true, audio: true}).then(function (stream) {
    var kinds = stream.getTracks().map(function (t) { return t.kind; }).sort().join(",");
    stream.getTracks().forEach(function (t) { t.stop(); });
    return report(name, "granted:" + kinds);
  }, function (error) {
    return report(name, "refused:" + error.name);
  });
}
"""

# A document's identity: a fresh document (after a navigation or reload) gets a new one.
DOCUMENT_JS = """
var documentId = Math.random().toString(36).slice(2);
report("loaded", documentId);
function state() {
  return {href: location.href, id: documentId, history: history.length};
}
"""


def page(body, script=""):
    return f"""<!doctype html><meta charset="utf-8"><title>policy test</title>
<style>
  body {{ margin: 0; }}
  .area {{ position: fixed; left: 0; width: 100%; margin: 0; display: block;
           box-sizing: border-box; border: 0; }}
</style>
{body}
<script>
{REPORT_JS}
{POINTER_JS}
{script}
</script>"""


def area(row, rows):
    return f'style="top: {100 * row / rows}%; height: {100 / rows}%"'


def text_route(body, content_type="text/plain", headers=()):
    def answer(request):
        return 200, [("Content-Type", content_type), *headers], body.encode()
    return answer


class WebPoliciesTest(TwoServicesTest):

    # --- helpers ---------------------------------------------------------------------------

    def start_page(self, html):
        self.service.set_page("/", html)
        return self.start_and_wait(extra_env=FAKE_DEVICES)

    def visible_windows(self, program):
        result = self.desktop.run("xdotool", "search", "--all", "--onlyvisible", "--pid",
                                  str(program.pid), "--name", ".", check=False)
        return sorted(int(w) for w in result.stdout.split())

    def pointer_ready(self, window, service=None):
        """Moves the pointer over the page until the page has seen it."""
        service = service or self.service
        for attempt in range(60):
            self.desktop.run("xdotool", "mousemove", "--window", str(window), str(600 + attempt % 7),
                             "20")
            try:
                service.wait_report("pointer", timeout=0.5)
                return
            except AssertionError:
                pass
        raise AssertionError("the page never saw the pointer")

    def click(self, window, row, rows):
        """A real click on the middle of horizontal band `row` of `rows` in the window."""
        width, height = self.windows.geometry(window)
        self.desktop.run("xdotool", "mousemove", "--window", str(window), str(width // 2),
                         str(int((row + 0.5) * height / rows)), "click", "1")

    def wait_json(self, service, name):
        return json.loads(service.wait_report(name))

    # --- camera and microphone -------------------------------------------------------------

    def test_camera_and_microphone_follow_the_top_level_origin(self):
        framed = page("", MEDIA_JS + """
media(FRAME_NAME).then(function () { parent.postMessage("framed-done", "*"); });
""")
        self.service.set_page("/framed", framed.replace("FRAME_NAME", '"service-frame"'))
        self.other.set_page("/framed", framed.replace("FRAME_NAME", '"foreign-frame"'))
        # Each top-level page asks for itself, waits for its cross-origin frame, then follows a
        # plain link.
        top = """<iframe allow="camera; microphone" src="{frame}"></iframe>
<a id="next" href="{next}">next</a>"""
        follow_link_when_done = MEDIA_JS + """
var framed = new Promise(function (resolve) {
  window.addEventListener("message", function (e) { if (e.data === "framed-done") resolve(); });
});
Promise.all([TOP_MEDIA, framed]).then(function () { document.getElementById("next").click(); });
"""
        self.other.set_page("/host", page(
            top.format(frame=SERVICE_BASE + "/framed", next="/media"),
            follow_link_when_done.replace("TOP_MEDIA", "null")))
        self.other.set_page("/media", page("", MEDIA_JS + 'media("foreign-top");'))
        program, _ = self.start_page(page(
            top.format(frame=self.other_base + "/framed", next=self.other_base + "/host"),
            follow_link_when_done.replace("TOP_MEDIA", 'media("service-top")')))

        cases = [
            ("the service's own page", self.service, "service-top", "granted:audio,video"),
            ("another site's frame in a service page", self.other, "foreign-frame",
             "granted:audio,video"),
            ("a service frame in another site's page", self.service, "service-frame",
             "refused:NotAllowedError"),
            ("another site's page reached by a link", self.other, "foreign-top",
             "refused:NotAllowedError"),
        ]
        for description, service, name, expected in cases:
            with self.subTest(description):
                self.assertEqual(service.wait_report(name, timeout=30), expected)
        # The other site's page was reached as a top-level document, from the service's link.
        request = self.other.wait_for("/host")
        self.assertEqual(request.headers.get("referer"), SERVICE_BASE + "/")
        # Each answer went through the interface of the Qt the program runs on: the permission
        # API from Qt 6.8, the feature permission signal before it.
        interface = ("the permission API" if harness.QT_VERSION >= (6, 8)
                     else "the feature permission signal")
        answers = re.findall(r"^\[permission\] camera or microphone for \S+: (\w+), through (.+)$",
                             program.stderr(), re.MULTILINE)
        self.assertEqual(sorted(set(answers)), [("granted", interface), ("refused", interface)])

    def test_a_call_between_two_peer_connections_connects_and_carries_media(self):
        self.start_page(page("", """
function connected(peer) {
  return new Promise(function (resolve, reject) {
    peer.addEventListener("connectionstatechange", function () {
      if (peer.connectionState === "connected") resolve();
      if (peer.connectionState === "failed") reject(new Error("connection failed"));
    });
  });
}
function mediaArrives(peer) {
  return new Promise(function (resolve) {
    (function poll() {
      peer.getStats().then(function (stats) {
        var video = 0, audio = 0;
        stats.forEach(function (s) {
          if (s.type === "inbound-rtp" && s.kind === "video") video = s.framesDecoded || 0;
          if (s.type === "inbound-rtp" && s.kind === "audio") audio = s.packetsReceived || 0;
        });
        if (video > 0 && audio > 0) resolve(); else setTimeout(poll, 100);
      });
    })();
  });
}
async function call() {
  var stream = await navigator.mediaDevices.getUserMedia({video: true, audio: true});
  var caller = new RTCPeerConnection(), callee = new RTCPeerConnection();
  caller.onicecandidate = function (e) { if (e.candidate) callee.addIceCandidate(e.candidate); };
  callee.onicecandidate = function (e) { if (e.candidate) caller.addIceCandidate(e.candidate); };
  var kinds = [];
  callee.ontrack = function (e) { kinds.push(e.track.kind); };
  var message = new Promise(function (resolve) {
    callee.ondatachannel = function (e) { e.channel.onmessage = function (m) { resolve(m.data); }; };
  });
  stream.getTracks().forEach(function (track) { caller.addTrack(track, stream); });
  var channel = caller.createDataChannel("chat");
  channel.onopen = function () { channel.send("hello over the call"); };
  var both = Promise.all([connected(caller), connected(callee)]);
  var offer = await caller.createOffer();
  await caller.setLocalDescription(offer);
  await callee.setRemoteDescription(offer);
  var answer = await callee.createAnswer();
  await callee.setLocalDescription(answer);
  await caller.setRemoteDescription(answer);
  await both;
  var text = await message;
  await mediaArrives(callee);
  return {caller: caller.connectionState, callee: callee.connectionState, message: text,
          tracks: kinds.sort().join(",")};
}
call().then(function (result) { report("call", result); },
            function (error) { report("call", {error: error.name + ": " + error.message}); });
"""))
        self.assertEqual(self.wait_json(self.service, "call"), {
            "caller": "connected", "callee": "connected", "message": "hello over the call",
            "tracks": "audio,video"})

    # --- new windows ---------------------------------------------------------------------------

    def test_window_open_creates_no_window_and_gives_the_page_none(self):
        program, window = self.start_page(page(
            f'<button id="open" class="area" {area(0, 1)}>open</button>', """
function describe(w) {
  if (w === null) return "null";
  var where;
  try { where = w.location.href; } catch (e) { where = e.name; }
  return "window closed=" + w.closed + " at " + where;
}
report("by-script", describe(window.open("/popup-by-script")));
document.getElementById("open").addEventListener("click", function () {
  var w = window.open("/popup-by-click");
  report("by-click", describe(w));
  // Whatever the page was handed must be closed and never have loaded anything.
  (function poll() {
    if (w === null || w.closed) report("by-click-later", describe(w));
    else setTimeout(poll, 10);
  })();
});
"""))
        self.assertEqual(self.service.wait_report("by-script"), "null")
        self.pointer_ready(window)
        self.click(window, 0, 1)
        # What the page is handed differs between engine versions (null, or a window object
        # that reads undefined or about:blank); what matters is that it is closed at once, that
        # no window appears and that nothing is requested.
        self.service.wait_report("by-click")
        self.assertRegex(self.service.wait_report("by-click-later"),
                         r"^(null|window closed=true at .*)$")
        self.windows.sync()
        self.assertEqual(self.visible_windows(program), [window])
        self.assertEqual([r for r in self.service.received(method=None)
                          if r.path.startswith("/popup")], [])
        self.assertTrue(program.alive())

    def test_a_blank_target_ftp_link_does_nothing(self):
        program, window = self.start_page(page(
            f'<a id="ftp" class="area" {area(0, 2)} target="_blank" '
            f'href="ftp://127.0.0.1:2121/pub/notes.txt">ftp</a>'
            f'<button id="check" class="area" {area(1, 2)}>check</button>',
            DOCUMENT_JS + """
document.getElementById("ftp").addEventListener("click", function () {
  report("clicked", "ftp");
});
document.getElementById("check").addEventListener("click", function () {
  report("state", state());
});
"""))
        loaded = self.service.wait_report("loaded")
        self.pointer_ready(window)
        self.click(window, 0, 2)
        self.service.wait_report("clicked")
        self.click(window, 1, 2)
        self.assertEqual(self.wait_json(self.service, "state"),
                         {"href": SERVICE_BASE + "/", "id": loaded, "history": 1})
        self.assertEqual(self.service.reports("loaded"), [loaded])
        self.windows.sync()
        self.assertEqual(self.visible_windows(program), [window])

    # --- downloads -------------------------------------------------------------------------

    def test_downloads_save_nothing_and_the_page_stays(self):
        tokens = {name: secrets.token_hex(16) for name in ("link", "blob", "binary", "attachment")}
        self.service.set_route("/notes", text_route(tokens["link"]))
        self.service.set_route("/binary", text_route(tokens["binary"], "application/octet-stream"))
        self.service.set_route("/attachment", text_route(
            tokens["attachment"], headers=[("Content-Disposition",
                                            'attachment; filename="minutes.txt"')]))
        rows = 5
        program, window = self.start_page(page(
            f'<a class="area" {area(0, rows)} href="/notes" download="notes.txt">link</a>'
            f'<a id="blob" class="area" {area(1, rows)} download="blob-notes.txt">blob</a>'
            f'<a class="area" {area(2, rows)} href="/binary">binary</a>'
            f'<a class="area" {area(3, rows)} href="/attachment">attachment</a>'
            f'<button id="check" class="area" {area(4, rows)}>check</button>',
            DOCUMENT_JS + """
// The saved text would be the reversed token, which this page's own text never holds.
var blob = new Blob([BLOB_TOKEN.split("").reverse().join("")], {type: "text/plain"});
var blobLink = document.getElementById("blob");
blobLink.href = URL.createObjectURL(blob);
blobLink.addEventListener("click", function () { report("clicked", "blob"); });
document.getElementById("check").addEventListener("click", function () {
  report("state", state());
});
""".replace("BLOB_TOKEN", json.dumps(tokens["blob"][::-1]))))
        loaded = self.service.wait_report("loaded")
        self.pointer_ready(window)

        steps = [
            ("a link with a download attribute", lambda: self.service.wait_for("/notes")),
            ("a blob download", lambda: self.service.wait_report("clicked")),
            ("a response the engine cannot display", lambda: self.service.wait_for("/binary")),
            ("an attachment", lambda: self.service.wait_for("/attachment")),
        ]
        for row, (description, reached) in enumerate(steps):
            with self.subTest(description):
                self.click(window, row, rows)
                reached()
                self.click(window, rows - 1, rows)
                self.assertEqual(self.wait_json(self.service, "state"),
                                 {"href": SERVICE_BASE + "/", "id": loaded, "history": 1})
                self.service.reset()
        self.windows.sync()
        self.assertEqual(self.visible_windows(program), [window])

        # After the program has ended nothing can still be written: look at every file.
        self.windows.close(window)
        self.assertEqual(program.wait(timeout=30), 0)
        names = ("notes", "minutes", "binary", "attachment", "download")
        for directory, _, files in os.walk(self.home.path):
            for name in files:
                path = os.path.join(directory, name)
                self.assertFalse(any(part in name.lower() for part in names), path)
                with open(path, "rb") as file:
                    content = file.read()
                for kind, token in tokens.items():
                    self.assertNotIn(token.encode(), content, f"{kind} saved in {path}")

    # --- the file chooser ------------------------------------------------------------------

    def test_file_inputs_open_the_chooser(self):
        picked = self.home.path / "picked"
        (picked / "inner").mkdir(parents=True)
        for name in ("a.txt", "b.txt", "c.txt", "inner/d.txt"):
            (picked / name).write_text(name)
        rows = 3
        program, window = self.start_page(page(
            f'<input id="several" class="area" {area(0, rows)} type="file" multiple>'
            f'<input id="folder" class="area" {area(1, rows)} type="file" webkitdirectory>'
            f'<button id="check" class="area" {area(2, rows)}>check</button>', """
function names(input) {
  return Array.from(input.files).map(function (f) { return f.webkitRelativePath || f.name; })
      .sort();
}
["several", "folder"].forEach(function (id) {
  document.getElementById(id).addEventListener("change", function (e) {
    report("changed-" + id, names(e.target));
  });
});
document.getElementById("check").addEventListener("click", function () {
  report("files", {several: names(document.getElementById("several")),
                   folder: names(document.getElementById("folder"))});
});
"""))
        self.pointer_ready(window)

        def open_chooser(row):
            self.click(window, row, rows)
            chooser = wait_until(
                lambda: [w for w in self.visible_windows(program) if w != window],
                message="the file chooser")[0]
            wait_until(lambda: self.windows.active() == chooser,
                       message="the file chooser to take the focus")
            return chooser

        def enter(text):
            """Types `text` and Return: a folder is entered, the chooser stays open."""
            self.desktop.run("xdotool", "type", "--delay", "10", text)
            self.desktop.run("xdotool", "key", "Return")

        def choose(text, accept_key):
            """Types `text` and presses the accept button by its mnemonic (the button's text:
            "&Open", "&Choose"). Not Return: the chooser closes on its press, and its release,
            coming after the chooser has gone when the machine is busy, lands on the page, where
            it activates the focused input again; that new chooser drops a folder whose files
            were still being listed. A stray release of the mnemonic activates nothing."""
            self.desktop.run("xdotool", "type", "--delay", "10", text)
            self.desktop.run("xdotool", "key", accept_key)

        with self.subTest("cancelling leaves the input empty"):
            chooser = open_chooser(0)
            self.windows.close(chooser)
            wait_until(lambda: chooser not in self.visible_windows(program),
                       message="the chooser to close")
            self.click(window, 2, rows)
            self.assertEqual(self.wait_json(self.service, "files"),
                             {"several": [], "folder": []})
            self.assertEqual(self.service.reports("changed-several"), [])

        with self.subTest("several files at once"):
            open_chooser(0)
            # Keys are handled in order: the folder is entered before the names are read.
            enter(str(picked))
            choose('"a.txt" "c.txt"', "alt+o")
            self.assertEqual(self.wait_json(self.service, "changed-several"), ["a.txt", "c.txt"])

        with self.subTest("a folder"):
            open_chooser(1)
            choose(str(picked), "alt+c")
            chosen = set(self.wait_json(self.service, "changed-folder"))
            self.assertLessEqual({"picked/a.txt", "picked/b.txt", "picked/c.txt",
                                  "picked/inner/d.txt"}, chosen)
        self.assertTrue(program.alive())


if __name__ == "__main__":
    harness.main()
