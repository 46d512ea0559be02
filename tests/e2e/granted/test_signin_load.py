#!/usr/bin/env python3
"""The browser sign-in under load and at the end of the process, in the build that grants the
service's pages the command.

Fifty calls at once are all answered and leave exactly a hundred whole lines in the sign-in log.
Closing the window while a call waits for the opener ends the process with 0, and the log keeps
only whole lines: the call's exit line is whole or absent.
"""

import json
import os
import pathlib
import re
import stat
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import harness  # noqa: E402
from harness import SERVICE_BASE, EndToEndTest, wait_until  # noqa: E402

SIGNIN_URL = f"{SERVICE_BASE}/auth/signin?callbackUrl={SERVICE_BASE}/auth/desktop-bridge&auto=1"
CALL_LINE = re.compile(r"\[\d+\] open_oauth_signin invoked, url=" + re.escape(SIGNIN_URL))
EXIT_LINE = re.compile(r"\[\d+\] 'xdg-open' exit=status\(0\) "
                       r"stdout=\"opened [^\"]*\\n\" stderr=\"note from the opener\\n\"")

CALLS_PAGE = """<!doctype html><title>sign-in load</title><script>
%(report)s
var calls = [];
for (var i = 0; i < %(calls)d; i++) {
  calls.push(window.solvarindeDesktop.invoke("open_oauth_signin").then(
    function (value) { return {resolved: value}; },
    function (error) { return {rejected: error}; }));
}
Promise.all(calls).then(function (outcomes) { report("outcomes", outcomes); });
</script>"""

# Records each run, answers on both outputs, and ends when told to (or at once).
OPENER = """#!/bin/sh
echo "$$" >> '%(runs)s'
if [ -n '%(go)s' ]; then
    while [ ! -e '%(go)s' ]; do sleep 0.05; done
fi
echo "opened $1"
echo "note from the opener" >&2
exit 0
"""


class SigninLoadTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        (self.home.path / "Desktop").mkdir()
        self.bin_dir = self.home.path / "bin"
        self.bin_dir.mkdir()
        self.runs = self.home.path / "opener-runs"
        self.log = self.home.path / "solvar-oauth.log"

    def fake_opener(self, go=None):
        opener = self.bin_dir / "xdg-open"
        opener.write_text(OPENER % {"runs": self.runs, "go": go or ""})
        opener.chmod(opener.stat().st_mode | stat.S_IXUSR)
        return {"PATH": f"{self.bin_dir}:{os.environ.get('PATH', '/usr/bin:/bin')}"}

    def log_lines(self):
        text = self.log.read_text()
        self.assertTrue(text == "" or text.endswith("\n"), "the log ends in a whole line")
        lines = text.splitlines()
        for line in lines:
            self.assertTrue(CALL_LINE.fullmatch(line) or EXIT_LINE.fullmatch(line), line)
        return lines

    def test_fifty_calls_at_once(self):
        self.service.set_page("/", CALLS_PAGE % {"report": harness.REPORT_JS, "calls": 50})
        program, window = self.start_and_wait(extra_env=self.fake_opener())
        outcomes = json.loads(self.service.wait_report("outcomes", timeout=120))
        self.assertEqual(outcomes, [{"resolved": None}] * 50)
        self.assertEqual(len(self.runs.read_text().splitlines()), 50)
        lines = self.log_lines()
        self.assertEqual(len(lines), 100)
        self.assertEqual(sum(bool(CALL_LINE.fullmatch(line)) for line in lines), 50)
        self.assertEqual(sum(bool(EXIT_LINE.fullmatch(line)) for line in lines), 50)
        self.assertTrue(program.alive())

    def test_closing_the_window_during_a_call(self):
        # The opener ends long after the process, or just as the window closes.
        for finishes_at_close in (False, True):
            with self.subTest(finishes_at_close=finishes_at_close):
                self.runs.unlink(missing_ok=True)
                self.log.unlink(missing_ok=True)
                go = self.home.path / f"go-{finishes_at_close}"
                self.service.set_page("/", CALLS_PAGE % {"report": harness.REPORT_JS,
                                                         "calls": 1})
                program, window = self.start_and_wait(extra_env=self.fake_opener(go))
                wait_until(lambda: self.runs.exists(), timeout=30,
                           message="the opener to be started")
                self.windows.close(window)
                if finishes_at_close:
                    go.touch()
                self.assertEqual(program.wait(timeout=60), 0)
                lines = self.log_lines()
                self.assertTrue(CALL_LINE.fullmatch(lines[0]), lines)
                self.assertTrue(all(EXIT_LINE.fullmatch(line) for line in lines[1:]), lines)
                self.assertLessEqual(len(lines), 2)
                program.stop()  # the opener still waiting, in the process group


if __name__ == "__main__":
    harness.main()
