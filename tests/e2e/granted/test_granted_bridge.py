#!/usr/bin/env python3
"""A build with GRANT_SERVICE_ORIGIN: the service's own pages may start the browser sign-in and
open external links, and nothing else; frames of other origins still get no bridge."""

import json
import os
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import harness  # noqa: E402
from harness import SERVICE_BASE, SERVICE_PORT, EndToEndTest, wait_until  # noqa: E402

OTHER_ORIGIN = f"http://localhost:{SERVICE_PORT}"
SYSTEM_OPENER = "/usr/bin/xdg-open"
SIGNIN_URL = f"{SERVICE_BASE}/auth/signin?callbackUrl={SERVICE_BASE}/auth/desktop-bridge&auto=1"

# The pages' own helpers: outcome(name, promise) reports how a call ended.
OUTCOME_JS = """function outcome(name, promise) {
  return promise.then(
    function (value) { report(name, {resolved: value === undefined ? "undefined" : value}); },
    function (error) { report(name, {rejected: error, type: typeof error}); });
}"""
# Reports each click (and whether the page's navigation was prevented), the pointer's arrival
# and where the link `box` is, for a real click on it.
CLICKS_JS = """document.addEventListener("click", function (event) {
  report("click", {prevented: event.defaultPrevented, href: location.href});
});
window.addEventListener("mousemove", function () { report("pointer", "in"); }, {once: true});
var box = %s.getBoundingClientRect();
report("link-box", {x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2)});"""

PAGE = """<!doctype html><title>granted</title>
<body style="margin:0">
<a id="external" href="https://example.com/notes?room=7" target="_blank"
   style="display:block;width:400px;height:120px;font-size:40px">meeting notes</a>
<iframe src="%(other)s/frame" style="width:300px;height:100px"></iframe>
<script>
%(report)s
%(outcome)s
var api = window.solvarindeDesktop;
outcome("signin", api.invoke("open_oauth_signin", {url: "https://evil.example/"}));
outcome("app-name", api.app.name());
outcome("unknown-program", api.shell.open("https://example.com/", "Netscape"));
outcome("refused-address", api.shell.open("mailto:?subject=hello"));
outcome("named-program", api.shell.open("https://example.com/named", "FireFox"));
%(clicks)s
</script>"""

FRAME = """<!doctype html><title>frame</title><script>
%(report)s
report("frame", {api: typeof window.solvarindeDesktop, carrier: typeof window.__solvarindeNative,
                 transport: typeof window.qt});
</script>"""

# A chat widget built as a web component: its link lives in an open shadow root. Print and drag
# stay refused, from the document as from the component.
SHADOW_PAGE = """<!doctype html><title>granted shadow</title>
<body style="margin:0">
<div id="widget"></div>
<script>
%(report)s
%(outcome)s
var root = document.getElementById("widget").attachShadow({mode: "open"});
root.innerHTML = '<a href="https://example.com/chat?room=7" target="_blank" ' +
    'style="display:block;width:400px;height:120px;font-size:40px"><span>chat log</span></a>';
outcome("print", window.print());
outcome("drag", window.solvarindeDesktop.invoke("window/start_dragging"));
%(clicks)s
</script>"""


class GrantedBridgeTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.service.set_page("/", PAGE % {
            "report": harness.REPORT_JS, "other": OTHER_ORIGIN, "outcome": OUTCOME_JS,
            "clicks": CLICKS_JS % 'document.getElementById("external")'})
        self.service.set_page("/frame", FRAME % {"report": harness.REPORT_JS})
        home = self.home.path
        (home / "Desktop").mkdir()
        # The sign-in finds its opener on PATH; the link goes to the system opener by its fixed
        # path, which hands web addresses to $BROWSER on a desktop of no known kind.
        self.environment = self.home.link_environment()
        self.signin_record = home / "opener-called"
        self.browser_record = home / "browser-called"
        self.named_record = home / "named-program-called"
        harness.recording_program(home / "bin" / "firefox", self.named_record, status=3)

    def test_service_page_starts_the_browser_sign_in(self):
        program, window = self.start_and_wait(extra_env=self.environment)
        self.assertEqual(json.loads(self.service.wait_report("signin")), {"resolved": None})
        # The opener got the compiled-in address alone, whatever the page passed.
        self.assertEqual(self.signin_record.read_text(), SIGNIN_URL + "\n")
        log = (self.home.path / "solvar-oauth.log").read_text().splitlines()
        self.assertEqual(len(log), 2)
        self.assertRegex(log[0], r"^\[\d+\] open_oauth_signin invoked, url=" + re.escape(SIGNIN_URL) + "$")
        self.assertRegex(log[1], r"^\[\d+\] 'xdg-open' exit=status\(0\) stdout=\"\" stderr=\"\"$")
        marker = (self.home.path / "Desktop" / "solvar-oauth-RAN.txt").read_text()
        self.assertTrue(marker.endswith(" open_oauth_signin ran for url=" + SIGNIN_URL + "\n"))

    def test_only_the_two_commands_are_granted(self):
        self.start_and_wait(extra_env=self.environment)
        self.assertEqual(json.loads(self.service.wait_report("app-name")),
                         {"rejected": "Command app/name not allowed by ACL", "type": "string"})
        self.assertEqual(json.loads(self.service.wait_report("unknown-program")),
                         {"rejected": "unknown program Netscape", "type": "string"})
        self.assertEqual(
            json.loads(self.service.wait_report("refused-address")),
            {"rejected": "Scoped command argument at position 0 was found, but failed regex "
                         "validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+",
             "type": "string"})
        # A named program is run from PATH and waited for; its exit status fails the call.
        self.assertEqual(json.loads(self.service.wait_report("named-program")),
                         {"rejected": "Launcher firefox failed with 3", "type": "string"})
        self.assertEqual(self.named_record.read_text(), "https://example.com/named\n")
        frame = json.loads(self.service.wait_report("frame"))
        self.assertEqual(frame, {"api": "undefined", "carrier": "undefined",
                                 "transport": "undefined"})

    def test_blank_target_link_goes_to_the_system_opener(self):
        self.assertTrue(os.access(SYSTEM_OPENER, os.X_OK), f"{SYSTEM_OPENER} is needed (xdg-utils)")
        program, window = self.start_and_wait(extra_env=self.environment)
        self.assert_click_opens_in_the_browser(program, window, "https://example.com/notes?room=7")

    def assert_click_opens_in_the_browser(self, program, window, address):
        """A real click on the page's link: the page's own navigation is prevented, and the
        system opener hands `address` to the browser."""
        self.click_link(window)
        self.assertEqual(json.loads(self.service.wait_report("click")),
                         {"prevented": True, "href": f"{SERVICE_BASE}/"})
        wait_until(self.browser_record.exists, timeout=30,
                   message="the system opener to hand the address to the browser")
        self.assertEqual(self.browser_record.read_text(), address + "\n")
        self.assertEqual(self.windows.count(), 1)
        self.assertTrue(program.alive())

    def test_a_link_in_a_shadow_root_goes_to_the_system_opener(self):
        self.service.set_page("/", SHADOW_PAGE % {
            "report": harness.REPORT_JS, "outcome": OUTCOME_JS,
            "clicks": CLICKS_JS % 'root.querySelector("span")'})
        program, window = self.start_and_wait(extra_env=self.environment)
        for name, command in (("print", "webview/print"), ("drag", "window/start_dragging")):
            with self.subTest(call=name):
                self.assertEqual(json.loads(self.service.wait_report(name)),
                                 {"rejected": f"Command {command} not allowed by ACL",
                                  "type": "string"})
        self.assert_click_opens_in_the_browser(program, window, "https://example.com/chat?room=7")


if __name__ == "__main__":
    harness.main()
