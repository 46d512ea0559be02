#!/usr/bin/env python3
"""The whole sign-in road against the demo meeting service, in the build that grants the
service's pages the sign-in command: the page starts the browser sign-in, the test plays the
browser up to the solvarinde: link, hands that link to the program, and the room then shows the
user signed in. The one-time token appears in no output."""

import os
import pathlib
import re
import stat
import subprocess
import sys
import urllib.error
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import harness  # noqa: E402
from harness import SERVICE_BASE, EndToEndTest, wait_until  # noqa: E402

SIGNIN_URL = f"{SERVICE_BASE}/auth/signin?callbackUrl={SERVICE_BASE}/auth/desktop-bridge&auto=1"

# The room's own sign-in button does this: the page-side API's call of the sign-in command.
START_SIGNIN_PAGE = """<!doctype html><title>start sign-in</title><script>
%s
window.solvarindeDesktop.invoke("open_oauth_signin").then(
  function (value) { report("signin", JSON.stringify(value)); },
  function (error) { report("signin", "rejected: " + error); });
</script>""" % harness.REPORT_JS

# Stands in for the browser launch: records the address it was given.
OPENER = """#!/bin/sh
printf '%%s\\n' "$@" >> '%s'
"""


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


class SigninRoadTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.opened = self.home.path / "opened.txt"
        bin_dir = self.home.path / "bin"
        bin_dir.mkdir()
        opener = bin_dir / "xdg-open"
        opener.write_text(OPENER % self.opened)
        opener.chmod(opener.stat().st_mode | stat.S_IXUSR)
        self.env = {"PATH": f"{bin_dir}:{os.environ['PATH']}"}

    def play_the_browser(self, signin_url):
        """Opens the sign-in page, presses "Continue" and returns the solvarinde: link."""
        page = urllib.request.urlopen(signin_url, timeout=10).read().decode()
        continue_link = re.search(r'id="continue" href="([^"]+)"', page).group(1)
        opener = urllib.request.build_opener(NoRedirect)
        try:
            opener.open(continue_link.replace("&amp;", "&"), timeout=10)
        except urllib.error.HTTPError as redirect:
            self.assertEqual(redirect.code, 302)
            link = redirect.headers["Location"]
        else:
            self.fail("the desktop bridge did not redirect")
        self.assertTrue(link.startswith("solvarinde://auth/done?token="), link)
        return link

    def hand_over(self, link):
        later = self.start("--open-url", link, extra_env=self.env)
        self.assertEqual(later.wait(timeout=30), 0)
        return later

    def start_signed_out(self):
        self.service.set_page("/", START_SIGNIN_PAGE)
        program, window = self.start_and_wait(extra_env=self.env)
        self.assertEqual(self.service.wait_report("signin"), "null")
        wait_until(lambda: self.opened.exists() and self.opened.read_text(), timeout=10,
                   message="the opener to run")
        self.assertEqual(self.opened.read_text().splitlines(), [SIGNIN_URL])
        self.service.use_demo_room()
        return program, window

    def test_the_whole_road_signs_the_window_in(self):
        program, window = self.start_signed_out()
        link = self.play_the_browser(self.opened.read_text().strip())
        token = link.split("token=", 1)[1]

        later = self.hand_over(link)
        redeem = self.service.wait_for("/api/auth/desktop-redeem")
        self.assertEqual(redeem.params["token"], [token])
        # The redeem answers with the session cookie and the room, which now shows the user.
        wait_until(lambda: True in self.service.rooms_served, timeout=20,
                   message="the room to be served signed in")
        self.assertTrue(program.alive())
        self.assertEqual(self.windows.count(), 1)

        outputs = {
            "the program's standard error": program.stderr(),
            "the later launch's standard error": later.stderr(),
            "the sign-in log": (self.home.path / "solvar-oauth.log").read_text(),
            "the service's log": self.service.log_text(),
        }
        for name, text in outputs.items():
            self.assertNotIn(token, text, name)
        self.assertIn("desktop-redeem?token=[redacted]", self.service.log_text())

    def test_a_reused_token_is_refused_and_the_room_stays_signed_out(self):
        program, window = self.start_signed_out()
        link = self.play_the_browser(self.opened.read_text().strip())
        redeem_address = link.replace("solvarinde://auth/done",
                                      f"{SERVICE_BASE}/api/auth/desktop-redeem")
        urllib.request.urlopen(redeem_address, timeout=10).read()  # somebody else was first
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(redeem_address, timeout=10)
        self.assertEqual(refused.exception.code, 400)
        self.assertIsNone(refused.exception.headers.get("Set-Cookie"))

        self.service.reset()
        self.hand_over(link)
        self.service.wait_for("/api/auth/desktop-redeem")
        # A fresh link afterwards signs in: the refused one left no room behind it.
        self.hand_over(self.play_the_browser(SIGNIN_URL))
        wait_until(lambda: True in self.service.rooms_served, timeout=20,
                   message="the room to be served signed in")
        paths = [r.path for r in self.service.received(method="GET")
                 if r.path in ("/", "/api/auth/desktop-redeem")]
        self.assertEqual(paths[:3], ["/api/auth/desktop-redeem", "/api/auth/desktop-redeem", "/"])
        self.assertEqual(self.service.rooms_served.count(True), 1)
        self.assertTrue(program.alive())


if __name__ == "__main__":
    harness.main()
