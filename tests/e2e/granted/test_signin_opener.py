#!/usr/bin/env python3
"""The browser sign-in when the system opener starts a browser that was not yet running, in the
build that grants the service's pages the command.

The opener starts the browser and ends; the browser keeps the opener's outputs open for as long
as it runs. The call answers when the opener ends, with what the opener printed and its status,
and the browser goes on running.
"""

import json
import os
import pathlib
import re
import signal
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import harness  # noqa: E402
from harness import SERVICE_BASE, EndToEndTest  # noqa: E402

SIGNIN_URL = f"{SERVICE_BASE}/auth/signin?callbackUrl={SERVICE_BASE}/auth/desktop-bridge&auto=1"
CALL_LINE = re.compile(r"\[\d+\] open_oauth_signin invoked, url=" + re.escape(SIGNIN_URL))
EXIT_LINE = re.compile(r"\[\d+\] 'xdg-open' exit=status\(0\) stdout=\"opened "
                       + re.escape(SIGNIN_URL) + r"\\n\" stderr=\"note from the opener\\n\"")

PAGE = """<!doctype html><title>sign-in opener</title><script>
%(report)s
window.solvarindeDesktop.invoke("open_oauth_signin").then(
  function (value) { report("signin", {resolved: value === undefined ? "undefined" : value}); },
  function (error) { report("signin", {rejected: error}); });
</script>"""

# Answers on both outputs, starts "the browser" (ten minutes long, with the opener's outputs
# inherited), records its process id and ends at once.
OPENER = """#!/bin/sh
echo "opened $1"
echo "note from the opener" >&2
sleep 600 &
echo "$!" > '%(browser)s'
exit 0
"""

# Writes the environment it was started with, whole, and ends.
ENVIRONMENT_OPENER = """#!/bin/sh
env > '%(record)s.tmp'
mv '%(record)s.tmp' '%(record)s'
"""


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


class SigninOpenerTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        (self.home.path / "Desktop").mkdir()
        self.browser_pid = self.home.path / "browser-pid"
        self.home.program_on_path("xdg-open", OPENER % {"browser": self.browser_pid})
        self.environment = self.home.path_environment()
        self.service.set_page("/", PAGE % {"report": harness.REPORT_JS})

    def tearDown(self):
        # The browser left running is no child of ours: signalled, and collected by init.
        if self.browser_pid.exists():
            try:
                os.kill(int(self.browser_pid.read_text()), signal.SIGKILL)
            except (ValueError, ProcessLookupError):
                pass
        super().tearDown()

    def test_browser_left_running_does_not_hold_the_call(self):
        program, window = self.start_and_wait(extra_env=self.environment)
        self.assertEqual(json.loads(self.service.wait_report("signin", timeout=60)),
                         {"resolved": None})
        # The browser still runs and holds the outputs: the call did not wait for it.
        self.assertTrue(alive(int(self.browser_pid.read_text())), "the browser still runs")
        log = (self.home.path / "solvar-oauth.log").read_text()
        self.assertTrue(log.endswith("\n"), log)
        lines = log.splitlines()
        self.assertEqual(len(lines), 2, lines)
        self.assertTrue(CALL_LINE.fullmatch(lines[0]), lines[0])
        self.assertTrue(EXIT_LINE.fullmatch(lines[1]), lines[1])
        self.assertTrue(program.alive())


    def test_the_opener_gets_no_activation_token_of_the_program(self):
        # A launcher starts the program with its leave to bring the window forward; that is the
        # program's own, and the programs it starts get everything else of its environment.
        record = self.home.path / "opener-environment"
        self.home.program_on_path("xdg-open", ENVIRONMENT_OPENER % {"record": record})
        environment = dict(self.environment, XDG_ACTIVATION_TOKEN="launcher-token-1",
                           DESKTOP_STARTUP_ID="launcher-1_TIME1000",
                           SOLVARINDE_E2E_MARK="kept for the opener")
        program, window = self.start_and_wait(extra_env=environment)
        self.assertEqual(json.loads(self.service.wait_report("signin", timeout=60)),
                         {"resolved": None})
        names = dict(line.split("=", 1) for line in record.read_text().splitlines()
                     if "=" in line)
        self.assertEqual(names.get("SOLVARINDE_E2E_MARK"), "kept for the opener")
        self.assertEqual(names.get("PATH"), environment["PATH"])
        self.assertNotIn("XDG_ACTIVATION_TOKEN", names)
        self.assertNotIn("DESKTOP_STARTUP_ID", names)
        self.assertTrue(program.alive())


if __name__ == "__main__":
    harness.main()
