#!/usr/bin/env python3
"""The command bridge in the real web engine, as the service's pages meet it under the
compiled-in permission table: present in top-level documents, refusing every call of the
service's origin, and absent from frames of other origins."""

import json
import os
import re
import stat

import harness
from harness import SERVICE_PORT, EndToEndTest

# Frames of another origin: same fake service, reached under another host name.
OTHER_ORIGIN = f"http://localhost:{SERVICE_PORT}"

PAGE = """<!doctype html><title>bridge</title>
<body style="margin:0">
<a id="external" href="https://example.com/notes" target="_blank"
   style="display:block;width:400px;height:120px;font-size:40px">meeting notes</a>
<iframe id="frame" src="%(other)s/frame" style="width:300px;height:100px"></iframe>
<script>
%(report)s
function outcome(name, promise) {
  return promise.then(
    function (value) { report(name, {resolved: value === undefined ? "undefined" : value}); },
    function (error) { report(name, {rejected: error, type: typeof error}); });
}
var api = window.solvarindeDesktop;
try { window.__SOLVARINDE_DESKTOP__ = false; } catch (e) {}
report("globals", {flag: window.__SOLVARINDE_DESKTOP__, api: typeof api,
                   channel_library: typeof window.QWebChannel});
outcome("signin", api.invoke("open_oauth_signin", {url: "https://evil.example/"}));
outcome("app-name", api.app.name());
outcome("unknown-app-command", api.invoke("close_everything"));
outcome("print", window.print());
outcome("drag", api.invoke("window/start_dragging"));
outcome("inspector", api.webview.toggleInspector());
outcome("open", api.shell.open("https://example.com/x"));
outcome("deep-link", api.deepLink.current());
document.addEventListener("click", function (event) {
  report("click", {prevented: event.defaultPrevented, href: location.href});
});
window.addEventListener("mousemove", function () { report("pointer", "in"); }, {once: true});
var box = document.getElementById("external").getBoundingClientRect();
report("link-box", {x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2)});
</script>"""

FRAME = """<!doctype html><title>frame</title><script>
%(report)s
var parentReach = "blocked";
try { parentReach = typeof parent.solvarindeDesktop; } catch (e) {}
report("frame", {api: typeof window.solvarindeDesktop, flag: typeof window.__SOLVARINDE_DESKTOP__,
                 carrier: typeof window.__solvarindeNative, transport: typeof window.qt,
                 parent: parentReach, origin: location.origin});
</script>"""

OPENER_SCRIPT = """#!/bin/sh
for a in "$@"; do printf '%%s\\n' "$a"; done > '%s.tmp'
mv '%s.tmp' '%s'
"""


def fake_program(path, record):
    path.write_text(OPENER_SCRIPT % (record, record, record))
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


class BridgeTest(EndToEndTest):
    """Default build: the service's pages hold no grant."""

    def start_with_fakes(self):
        """Starts the program with a fake opener first on PATH and a fake browser for the
        system opener, each recording how it was called."""
        home = self.home.path
        bin_dir = home / "bin"
        bin_dir.mkdir()
        self.opener_record = home / "opener-called"
        self.browser_record = home / "browser-called"
        fake_program(bin_dir / "xdg-open", self.opener_record)
        fake_program(home / "browser", self.browser_record)
        environment = {
            "PATH": f"{bin_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}",
            "BROWSER": str(home / "browser"),
            "XDG_CURRENT_DESKTOP": "X-Generic",
        }
        return self.start_and_wait(extra_env=environment)

    def click_link(self, window):
        """A real click on the link, once the page has seen the pointer arrive (a press that
        comes before is dropped by the view)."""
        box = json.loads(self.service.wait_report("link-box"))
        info = self.desktop.run("xwininfo", "-id", str(window)).stdout
        left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
        top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
        self.desktop.run("xdotool", "mousemove", "--sync", str(left + box["x"]), str(top + box["y"]))
        self.desktop.run("xdotool", "mousemove_relative", "--sync", "1", "1")
        self.desktop.run("xdotool", "mousemove_relative", "--sync", "--", "-1", "-1")
        self.service.wait_report("pointer")
        self.desktop.run("xdotool", "click", "1")

    def test_service_page_is_refused_everything(self):
        self.service.set_page("/", PAGE % {"report": harness.REPORT_JS, "other": OTHER_ORIGIN})
        self.service.set_page("/frame", FRAME % {"report": harness.REPORT_JS})
        program, window = self.start_with_fakes()

        globals_ = json.loads(self.service.wait_report("globals"))
        self.assertEqual(globals_, {"flag": True, "api": "object", "channel_library": "undefined"})

        def refused(command):
            return {"rejected": f"Command {command} not allowed by ACL", "type": "string"}

        expected = {
            "signin": refused("open_oauth_signin"),
            "app-name": refused("app/name"),
            "unknown-app-command": refused("close_everything"),
            "print": refused("webview/print"),
            "drag": refused("window/start_dragging"),
            "inspector": refused("webview/toggle_inspector"),
            "open": refused("shell/open"),
            "deep-link": refused("deep-link/current"),
        }
        for name, answer in expected.items():
            with self.subTest(call=name):
                self.assertEqual(json.loads(self.service.wait_report(name)), answer)

        # The refused sign-in left no trace and launched nothing.
        self.assertFalse((self.home.path / "solvar-oauth.log").exists())
        self.assertFalse((self.home.path / "Desktop" / "solvar-oauth-RAN.txt").exists())
        self.assertFalse(self.opener_record.exists())
        # A refusal writes nothing to standard error.
        self.assertNotIn("not allowed", program.stderr())

    def test_intercepted_link_on_a_service_page_opens_nothing(self):
        self.service.set_page("/", PAGE % {"report": harness.REPORT_JS, "other": OTHER_ORIGIN})
        self.service.set_page("/frame", FRAME % {"report": harness.REPORT_JS})
        program, window = self.start_with_fakes()
        self.assertEqual(json.loads(self.service.wait_report("open"))["rejected"],
                         "Command shell/open not allowed by ACL")

        self.click_link(window)
        click = json.loads(self.service.wait_report("click"))
        # The interception cancelled the click; the refused open showed nothing.
        self.assertEqual(click, {"prevented": True, "href": f"{harness.SERVICE_BASE}/"})
        # The open command is refused for this origin (above): neither opener was started.
        self.assertFalse(self.browser_record.exists())
        self.assertFalse(self.opener_record.exists())
        self.assertEqual(self.windows.count(), 1)
        self.assertTrue(program.alive())

    def test_frame_of_another_origin_has_no_bridge(self):
        self.service.set_page("/", PAGE % {"report": harness.REPORT_JS, "other": OTHER_ORIGIN})
        self.service.set_page("/frame", FRAME % {"report": harness.REPORT_JS})
        self.start_with_fakes()
        frame = json.loads(self.service.wait_report("frame"))
        self.assertEqual(frame, {"api": "undefined", "flag": "undefined", "carrier": "undefined",
                                 "transport": "undefined", "parent": "blocked",
                                 "origin": OTHER_ORIGIN})


if __name__ == "__main__":
    harness.main()
