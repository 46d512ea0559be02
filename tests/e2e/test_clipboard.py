#!/usr/bin/env python3
"""The clipboard from web pages.

A click on the service's "Copy link" puts the text on the desktop's clipboard; reading the
clipboard stays refused. A page of another origin can neither write nor read it.
"""

import os
import subprocess

import harness
from harness import TwoServicesTest

# A button that copies the link when clicked, then tries to read the clipboard back; each
# outcome is reported.
COPY_PAGE = """<!doctype html><title>Meeting</title>
<style>body { margin: 0 } #copy { position: absolute; left: 100px; top: 100px;
width: 300px; height: 120px }</style>
<button id="copy">Copy link</button><script>
%s
var copy = document.getElementById("copy");
copy.addEventListener("click", function () {
  navigator.clipboard.writeText("%%s").then(function () { return "written"; },
                                            function (error) { return error.name; })
    .then(function (outcome) {
      report("write", outcome);
      return navigator.clipboard.readText();
    }).then(function (text) { report("read", "read:" + text); },
            function (error) { report("read", error.name); });
});
window.addEventListener("mousemove", function () { report("pointer", "in"); }, {once: true});
var box = copy.getBoundingClientRect();
report("link-box", {x: Math.round(box.left + box.width / 2),
                    y: Math.round(box.top + box.height / 2)});
</script>""" % harness.REPORT_JS

LINK = "http://127.0.0.1/room/42?pwd=7"
EARLIER = "what the user copied before"


class ClipboardTest(TwoServicesTest):

    def set_clipboard(self, text):
        # xclip forks a child that owns the selection until another client takes it.
        env = dict(os.environ, **self.desktop.env)
        subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode(), env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=10)

    def clipboard(self):
        return self.desktop.run("xclip", "-o", "-selection", "clipboard").stdout

    def test_copy_link_and_read_by_origin(self):
        # (page's service, what the write answers, what the read answers, the clipboard after)
        rows = [
            ("service", "written", "NotAllowedError", LINK),
            ("other", "NotAllowedError", "NotAllowedError", EARLIER),
        ]
        for where, write, read, after in rows:
            with self.subTest(where=where):
                self.service.reset()
                self.other.reset()
                self.set_clipboard(EARLIER)
                page_service = self.service if where == "service" else self.other
                page_service.set_page("/copy", COPY_PAGE % LINK,
                                      headers=[("Cache-Control", "no-store")])
                if where == "service":
                    self.service.set_route("/", (302, [("Location", "/copy")], b""))
                else:
                    self.service.set_route(
                        "/", (302, [("Location", f"{self.other_base}/copy")], b""))
                program = self.start()
                try:
                    window = self.windows.wait_visible(pid=program.pid)
                    self.click_link(window, service=page_service)
                    # The read comes after the write's answer: once it is reported, the
                    # program has handled the write.
                    self.assertEqual(page_service.wait_report("read"), read)
                    self.assertEqual(page_service.reports("write"), [write])
                    self.assertEqual(self.clipboard(), after)
                finally:
                    # The next row's program must not hand over to this one.
                    program.stop()


if __name__ == "__main__":
    harness.main()
