#!/usr/bin/env python3
"""Full screen for page elements.

A service page's element goes full screen after a click: the window covers the screen. Escape
and the page's own exitFullscreen() both bring back the window's size and title. A page of
another origin is refused: its promise is rejected and the window stays as it was.
"""

import harness
from harness import SERVICE_PORT, WINDOW_TITLE, EndToEndTest, wait_until

# A stage that goes full screen when clicked, reports each change, and leaves full screen when
# the service's /command says "exit".
STAGE = """<!doctype html><title>Stage</title>
<style>body { margin: 0 } #stage { position: absolute; left: 100px; top: 100px;
width: 300px; height: 200px; background: #2b6 }</style>
<div id="stage">speaker</div><script>
%s
var stage = document.getElementById("stage");
stage.addEventListener("click", function () {
  stage.requestFullscreen().then(function () { report("request", "granted"); },
                                 function (error) { report("request", error.name); });
});
document.addEventListener("fullscreenchange", function () {
  report("change", document.fullscreenElement ? "on" : "off");
});
setInterval(function () {
  fetch("/command").then(function (r) { return r.text(); }).then(function (command) {
    if (command === "exit" && document.fullscreenElement) { document.exitFullscreen(); }
  }).catch(function () {});
}, 200);
window.addEventListener("mousemove", function () { report("pointer", "in"); }, {once: true});
var box = stage.getBoundingClientRect();
report("link-box", {x: Math.round(box.left + box.width / 2),
                    y: Math.round(box.top + box.height / 2)});
</script>""" % harness.REPORT_JS

SCREEN = (1920, 1080)
WINDOW = (1280, 800)


class FullScreenTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.command = b""
        self.service.set_route("/command", lambda request: (200, [], self.command))

    def enter_full_screen(self, window, requests):
        self.click_link(window, first=requests == 0)
        wait_until(lambda: len(self.service.reports("request")) > requests, timeout=20,
                   message="the page's request answered")
        self.assertEqual(self.service.reports("request")[requests], "granted")
        wait_until(lambda: self.windows.geometry(window) == SCREEN, timeout=15,
                   message="the window to cover the screen")

    def test_the_service_page_goes_full_screen_and_back(self):
        self.service.set_page("/", STAGE)
        program, window = self.start_and_wait()
        for requests, way in enumerate(("escape", "page")):
            with self.subTest(way=way):
                self.command = b""
                self.enter_full_screen(window, requests)
                if way == "escape":
                    self.desktop.run("xdotool", "key", "--clearmodifiers", "Escape")
                else:
                    self.command = b"exit"
                wait_until(lambda: self.service.reports("change") == ["on", "off"] * (requests + 1),
                           timeout=15, message="the page to leave full screen")
                wait_until(lambda: self.windows.geometry(window) == WINDOW, timeout=15,
                           message="the window's own size")
                self.assertEqual(self.windows.title(window), WINDOW_TITLE)
                self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.windows.wm_state(window))
        self.assertTrue(program.alive())

    def test_another_origin_is_refused(self):
        other = f"http://localhost:{SERVICE_PORT}/stage"
        self.service.set_route("/", lambda request: (302, [("Location", other)], b""))
        self.service.set_page("/stage", STAGE)
        program = self.start()
        window = self.windows.wait_visible(pid=program.pid)
        self.click_link(window)
        self.assertEqual(self.service.wait_report("request"), "TypeError")
        self.assertEqual(self.service.reports("change"), [])
        self.assertEqual(self.windows.geometry(window), WINDOW)
        self.assertNotIn("_NET_WM_STATE_FULLSCREEN", self.windows.wm_state(window))


if __name__ == "__main__":
    harness.main()
