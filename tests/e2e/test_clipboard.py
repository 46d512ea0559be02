#!/usr/bin/env python3
"""The clipboard from web pages.

A click on the service's "Copy link" puts the text on the desktop's clipboard; reading the
clipboard stays refused. A page of another origin, reached from the meeting through a link, can
neither write nor read it.
"""

import os
import subprocess

import harness
from harness import TwoServicesTest

# A button that copies `text` when clicked and then tries to read the clipboard back, each
# outcome reported; below it a link to `onwards`.
COPY_PAGE = """<!doctype html><title>Meeting</title>
<style>body { margin: 0 } button, a { position: absolute; left: 100px; width: 300px;
height: 120px; display: block } #copy { top: 100px } #link { top: 300px }</style>
<button id="copy">Copy link</button><a id="link" href="%%s">onwards</a><script>
%s
function centre(id) {
  var box = document.getElementById(id).getBoundingClientRect();
  return {x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2)};
}
document.getElementById("copy").addEventListener("click", function () {
  navigator.clipboard.writeText("%%s").then(function () { return "written"; },
                                            function (error) { return error.name; })
    .then(function (outcome) {
      report("write", outcome);
      return navigator.clipboard.readText();
    }).then(function (text) { report("read", "read:" + text); },
            function (error) { report("read", error.name); });
});
window.addEventListener("mousemove", function () { report("pointer", "in"); }, {once: true});
report("copy-box", centre("copy"));
report("link-box", centre("link"));
</script>""" % harness.REPORT_JS

LINK = "http://127.0.0.1/room/42?pwd=7"
OTHER_TEXT = "http://elsewhere.test/"
EARLIER = "what the user copied before"
NO_STORE = [("Cache-Control", "no-store")]


class ClipboardTest(TwoServicesTest):

    def set_clipboard(self, text):
        # xclip forks a child that owns the selection until another client takes it.
        env = dict(os.environ, **self.desktop.env)
        subprocess.run(["xclip", "-i", "-selection", "clipboard"], input=text.encode(), env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True,
                       timeout=10)

    def clipboard(self):
        return self.desktop.run("xclip", "-o", "-selection", "clipboard").stdout

    def copy(self, window, service):
        """Clicks the page's copy button and returns what the write and the read answered."""
        self.click_link(window, box="copy-box", service=service)
        # The read comes after the write's answer: once it is reported, the program has
        # handled the write.
        read = service.wait_report("read")
        return service.reports("write"), read

    def test_the_service_writes_and_no_page_reads(self):
        self.set_clipboard(EARLIER)
        self.service.set_page("/", COPY_PAGE % (f"{self.other_base}/", LINK), headers=NO_STORE)
        self.other.set_page("/", COPY_PAGE % ("/", OTHER_TEXT), headers=NO_STORE)
        program, window = self.start_and_wait()

        self.assertEqual(self.copy(window, self.service), (["written"], "NotAllowedError"))
        self.assertEqual(self.clipboard(), LINK)

        # The same window, once a link has taken it to another site.
        self.click_link(window, service=self.service)
        self.assertEqual(self.copy(window, self.other),
                         (["NotAllowedError"], "NotAllowedError"))
        self.assertEqual(self.clipboard(), LINK)
        self.assertTrue(program.alive())


if __name__ == "__main__":
    harness.main()
