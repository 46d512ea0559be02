#!/usr/bin/env python3
"""Openers that never end hold only their own calls: a later launch still brings the window
back, and quitting still ends the program at once."""

import pathlib
import sys

import dbus

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))

import harness  # noqa: E402
from harness import REPORT_JS, EndToEndTest, wait_until  # noqa: E402
from test_tray import FakeWatcher, TrayItem  # noqa: E402

CALLS = 5

# Each sign-in the page starts runs this opener, which records its start and never ends.
HANGING_OPENER = """#!/bin/sh
echo "$$" >> '%(record)s'
exec sleep 3600
"""

PAGE = """<!doctype html><title>blocked</title><script>
%(report)s
for (var i = 0; i < %(calls)d; ++i) {
  window.solvarindeDesktop.invoke("open_oauth_signin");
}
</script>""" % {"report": REPORT_JS, "calls": CALLS}


class BlockedLaunchesTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.service.set_page("/", PAGE)
        self.started = self.home.path / "openers-started"
        self.home.program_on_path("xdg-open", HANGING_OPENER % {"record": self.started})
        self.environment = self.home.path_environment()
        self.bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.bus.close)

    def openers_running(self):
        if not self.started.exists():
            return 0
        return len(self.started.read_text().split())

    def test_hand_over_and_quit_work_while_openers_hang(self):
        watcher = FakeWatcher(self.desktop)
        self.addCleanup(watcher.stop)
        program, window = self.start_and_wait(extra_env=self.environment)
        item = TrayItem(self.bus, watcher.wait("registered", lambda e: e["pid"] == program.pid))
        wait_until(lambda: self.openers_running() == CALLS, timeout=30,
                   message=f"{CALLS} openers to start")

        self.windows.unmap(window)
        self.windows.wait_hidden(window)
        later, status = self.launch_later(extra_env=self.environment)
        self.assertEqual(status, 0, later.stderr())
        wait_until(lambda: self.windows.is_viewable(window), message="the window to come back")

        item.click_menu("Quit Solvarinde", wait_for_reply=False)
        self.assertEqual(program.wait(timeout=30), 0, program.stderr())


if __name__ == "__main__":
    harness.main()
