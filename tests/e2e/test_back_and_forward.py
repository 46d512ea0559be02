#!/usr/bin/env python3
"""Back and forward in the window's history, as in a browser.

Alt+Left and Alt+Right, and the mouse's back and forward buttons, go back and forward. Once the
window has left the service's site through a link and gone on there, one press brings the
meeting back.
"""

import harness
from harness import TwoServicesTest, wait_until

# A page with a link across most of it; it reports each time it is shown (a load or a return
# from the engine's cache alike).
PAGE = """<!doctype html><title>%%s</title>
<style>body { margin: 0 } a { position: absolute; left: 100px; top: 100px; width: 400px;
height: 200px; display: block; background: #2b6 }</style>
<a id="link" href="%%s">onwards</a><script>
%s
window.addEventListener("pageshow", function () { report("shown", location.pathname); });
window.addEventListener("mousemove", function () { report("pointer", "in"); }, {once: true});
var box = document.getElementById("link").getBoundingClientRect();
report("link-box", {x: Math.round(box.left + box.width / 2),
                    y: Math.round(box.top + box.height / 2)});
</script>""" % harness.REPORT_JS

NO_STORE = [("Cache-Control", "no-store")]


class BackAndForwardTest(TwoServicesTest):

    def shown(self, service, pages):
        wait_until(lambda: service.reports("shown") == pages, timeout=20,
                   message=f"the pages shown to be {pages}")

    def test_back_and_forward_by_key_and_button(self):
        # (way, the pages visited on the other site, the back input, the forward input)
        rows = [
            ("keys", ["/away"], ("key", "--clearmodifiers", "alt+Left"),
             ("key", "--clearmodifiers", "alt+Right")),
            ("mouse buttons", ["/away", "/away2"], ("click", "8"), ("click", "9")),
        ]
        for way, visited, back, forward in rows:
            with self.subTest(way=way):
                self.service.reset()
                self.other.reset()
                self.service.set_page("/", PAGE % ("Meeting", f"{self.other_base}/away"),
                                      headers=NO_STORE)
                self.other.set_page("/away", PAGE % ("Away", "/away2"), headers=NO_STORE)
                self.other.set_page("/away2", PAGE % ("Further away", "/"), headers=NO_STORE)
                program = self.start()
                try:
                    window = self.windows.wait_visible(pid=program.pid)
                    self.shown(self.service, ["/"])
                    self.click_link(window)
                    if len(visited) > 1:
                        self.click_link(window, service=self.other)
                    self.shown(self.other, visited)

                    self.desktop.run("xdotool", *back)
                    self.shown(self.service, ["/", "/"])
                    # Forward again: the page after the meeting in the history.
                    self.desktop.run("xdotool", *forward)
                    self.shown(self.other, visited + ["/away"])
                    self.assertTrue(program.alive())
                finally:
                    # The next row's program must not hand over to this one.
                    program.stop()


if __name__ == "__main__":
    harness.main()
