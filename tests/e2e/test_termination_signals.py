#!/usr/bin/env python3
"""Logout, shutdown and Ctrl+C: SIGTERM, SIGINT and SIGHUP end the program as its own quit does.
The signal goes to the whole process group, as a session's end or a terminal sends it, so the
engine's helper processes get it too."""

import json
import os
import signal

import dbus

import harness
from harness import REPORT_JS, EndToEndTest
from test_tray import FakeWatcher, TrayItem

STORE_PAGE = """<!doctype html><title>store</title><script>
%(report)s
var saved = {cookie: document.cookie, stored: localStorage.getItem("kept")};
report("found", saved).then(function () {
  var value = "v" + Date.now();
  document.cookie = "kept=" + value + "; Path=/; Max-Age=86400";
  localStorage.setItem("kept", value);
  report("stored", value);
});
</script>""" % {"report": REPORT_JS}


class TerminationSignalTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.bus.close)
        self.service.set_page("/", STORE_PAGE)

    def run_until_stored(self):
        watcher = FakeWatcher(self.desktop)
        self.addCleanup(watcher.stop)
        program, _ = self.start_and_wait()
        item = TrayItem(self.bus, watcher.wait("registered", lambda e: e["pid"] == program.pid))
        found = json.loads(self.service.wait_report("found"))
        stored = self.service.wait_report("stored")
        return program, item, watcher, found, stored

    def test_each_signal_ends_the_program_with_0_and_keeps_what_the_page_stored(self):
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                self.service.reset()
                program, item, watcher, _, stored = self.run_until_stored()
                # The page stored its values just before; the signal comes right after.
                os.killpg(program.pid, number)
                self.assertEqual(program.wait(timeout=60), 0, program.stderr())
                watcher.wait("unregistered",
                             lambda e: e["service"] in (item.service, item.path))
                self.assertFalse(item.on_bus())
                watcher.stop()

                self.service.reset()
                again, _, watcher_again, found, _ = self.run_until_stored()
                self.assertIn(f"kept={stored}", found["cookie"])
                self.assertEqual(found["stored"], stored)
                again.stop()
                watcher_again.stop()


if __name__ == "__main__":
    harness.main()
