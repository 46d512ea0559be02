#!/usr/bin/env python3
"""A page whose renderer died comes back by itself.

The renderer is killed as the kernel's out-of-memory killer does (SIGKILL). The window loads the
service again in place of the dead page, with no history entry; a fourth death within a minute
brings the program's own page, whose Reload brings the service back; a window in the tray
recovers as it is shown. When the engine's zygote, which starts renderers, is gone too, no page
can come back: the window says so and restarts the program.
"""

import json
import os
import pathlib
import re
import signal

import harness
from harness import SERVICE_BASE, EndToEndTest, wait_until
from test_tray import FakeWatcher

# The service's page: it moves to its room in place, as meeting pages do, and reports each of
# its loads with the history's length and the navigation's kind.
ROOM = "/room/7"
LANDING = """<!doctype html><title>Fake meeting</title><h1>Fake meeting</h1><script>
%s
if (location.pathname === "/") history.replaceState(null, "", "%s");
report("landed", {history: history.length,
                  kind: performance.getEntriesByType("navigation")[0].type});
</script>""" % (harness.REPORT_JS, ROOM)

DIED = re.compile(r"^\[page\] the page's process was killed \(exit code \d+\); (.+)$")
RELOADING = f"loading {SERVICE_BASE} again"
WAITING = f"loading {SERVICE_BASE} again when the window is shown"
GIVING_UP = (f"not loading {SERVICE_BASE} again after 3 reloads within 60 s: "
             "showing the stopped page")
STOPPED_SHOWN = f"[page] the stopped page is shown; its Reload loads {SERVICE_BASE}"
SHOWN_RELOADING = "[page] the window is shown; loading the page again"
ENGINE_LOST = ("[page] the page's process could not be started (exit code 1002): the engine can "
               "no longer start it; offering to restart Solvarinde Meet")
RESTARTING = "[page] restarting Solvarinde Meet"

# Each case: how the program starts, then the deaths of its renderer and what each brings: a
# reload of the service at once, a wait for the window to be shown, or the stopped page.
CASES = [
    ("one death: the service page is back by itself",
     dict(deaths=["reload"])),
    ("four deaths within a minute: our own page, and its Reload brings the service back",
     dict(deaths=["reload", "reload", "reload", "stopped"])),
    ("a death in the tray: the page is back as the window is shown",
     dict(hidden=True, deaths=["wait"])),
]


def descendants(pid):
    """The processes under `pid`, read from /proc."""
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        # The command name, in parentheses, may hold spaces: the parent's id follows it.
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def engine_processes(pid, kind):
    """The engine's processes of one kind (renderer, zygote) in the program's tree."""
    found = []
    for child in descendants(pid):
        try:
            command = pathlib.Path(f"/proc/{child}/cmdline").read_bytes()
        except OSError:
            continue
        # A renderer forked by the zygote rewrites its command line into one string.
        if re.search(rb"(^|[\0 ])--type=" + kind.encode() + rb"([\0 ]|$)", command):
            found.append(child)
    return found


def alive(pid):
    """Whether `pid` runs: neither gone nor a zombie its parent has not reaped yet."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2] != "Z"


def renderers(pid):
    return engine_processes(pid, "renderer")


class PageRecoveryTest(EndToEndTest):

    def test_cases(self):
        for name, case in CASES:
            with self.subTest(case=name):
                self.run_case(**case)

    def run_case(self, deaths, hidden=False):
        self.service.reset()
        self.service.set_page("/", LANDING)
        self.service.set_page(ROOM, LANDING)
        home = harness.Home()
        self.addCleanup(home.remove)
        watcher = None
        if hidden:
            # With a tray host, --hidden starts in the tray; the page loads there all the same.
            watcher = FakeWatcher(self.desktop)
            self.addCleanup(watcher.stop)
        program = self.start(*(["--hidden"] if hidden else []), home=home)
        try:
            if hidden:
                watcher.wait("registered", lambda event: event["pid"] == program.pid)
            else:
                window = self.windows.wait_visible(pid=program.pid)
            self.assert_landed(1)
            for count, death in enumerate(deaths, start=1):
                self.kill_renderers(program)
                line = self.wait_died(program, count)
                if death == "reload":
                    self.assertEqual(line, RELOADING)
                    self.assert_landed(count + 1)
                elif death == "wait":
                    self.assertEqual(line, WAITING)
                    # The page stays dead while the window is hidden: a later launch shows it,
                    # and the page loads as it shows.
                    self.assertEqual(len(self.requests()), count)
                    later, status = self.launch_later(home=home)
                    self.assertEqual(status, 0)
                    self.windows.wait_visible(pid=program.pid)
                    self.assertIn(SHOWN_RELOADING, program.stderr())
                    self.assert_landed(count + 1)
                else:
                    self.assertEqual(line, GIVING_UP)
                    self.reload_from_the_stopped_page(program, window, count)
            # The start address once; then the room the page had moved to, once per load: none
            # came twice, none came unasked.
            self.assertEqual(self.requests(), ["/"] + [ROOM] * len(deaths))
            self.assertEqual(len(self.service.reports("landed")), len(deaths) + 1)
        finally:
            program.stop()
            if watcher is not None:
                watcher.stop()

    def test_without_a_zygote_the_window_offers_a_restart(self):
        self.service.set_page("/", LANDING)
        self.service.set_page(ROOM, LANDING)
        home = harness.Home()
        self.addCleanup(home.remove)
        program = self.start(home=home)
        window = self.windows.wait_visible(pid=program.pid)
        self.assert_landed(1)
        self.windows.move(window, 40, 30)
        place = wait_until(lambda: (lambda g: g if g[:2] == (40, 30) else None)(
            self.windows.place(window)), timeout=10, message="the window at its new place")
        # The zygote first: the renderer's death then never reaches the engine, and no new
        # renderer could be started for a reload.
        zygotes = wait_until(lambda: engine_processes(program.pid, "zygote"),
                             message="the engine's zygote")
        # Found first: without their zygote, they are no longer in the program's tree.
        pages = wait_until(lambda: renderers(program.pid), message="the page's renderer")
        for pid in zygotes:
            os.kill(pid, signal.SIGKILL)
        wait_until(lambda: not any(alive(pid) for pid in zygotes), message="the zygote's end")
        for pid in pages:
            os.kill(pid, signal.SIGKILL)
        wait_until(lambda: ENGINE_LOST in program.stderr(), message="the engine lost")
        # The engine could not tell the kill from a clean end; the reload that followed found
        # no renderer, and nothing more was tried: the window waits for its user.
        self.assertEqual([line for line in program.stderr().splitlines()
                          if line.startswith("[page]")],
                         [f"[page] the page's process ended (exit code 0); {RELOADING}",
                          ENGINE_LOST])
        self.assertEqual(len(self.service.reports("landed")), 1)

        # Its Restart button has the focus: Enter presses it. The same process starts again.
        self.windows.activate(window)
        wait_until(lambda: self.windows.active() == window, timeout=10,
                   message="the window to take the focus")
        self.desktop.run("xdotool", "key", "--clearmodifiers", "Return")
        wait_until(lambda: RESTARTING in program.stderr(), message="the restart")
        wait_until(lambda: len(self.service.reports("landed")) >= 2,
                   message="the service's page after the restart")
        # A new instance, not a reload: the start address, in a new history.
        self.assertEqual(json.loads(self.service.reports("landed")[-1]),
                         {"history": 1, "kind": "navigate"})
        self.assertEqual(self.requests()[-1], "/")
        restarted = self.windows.wait_visible(pid=program.pid)
        self.assertEqual(self.windows.place(restarted), place)
        # It holds the instance lock: a later launch hands over to it.
        later, status = self.launch_later(home=home)
        self.assertEqual(status, 0)
        self.assertEqual(self.windows.count(), 1)
        program.stop()

    def requests(self):
        """The paths of the requests for the service's page, in order."""
        return [r.path for r in self.service.received() if r.path in ("/", ROOM)]

    def kill_renderers(self, program):
        """SIGKILL to every renderer of the program: the page's, and any spare the engine
        keeps."""
        found = wait_until(lambda: renderers(program.pid), message="the page's renderer")
        for pid in found:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def wait_died(self, program, count):
        """Waits for the `count`-th death's line, and returns what it says the window does."""
        def lines():
            found = [DIED.match(line) for line in program.stderr().splitlines()
                     if line.startswith("[page] the page's process")]
            return found if len(found) >= count else None
        found = wait_until(lines, message=f"the line of the renderer's death {count}")
        self.assertEqual(len(found), count, [m and m.group(0) for m in found])
        self.assertIsNotNone(found[-1], "the line names the kill and its exit code")
        return found[-1].group(1)

    def assert_landed(self, count):
        """The service's page has loaded `count` times, the last with one history entry."""
        wait_until(lambda: len(self.service.reports("landed")) >= count,
                   message=f"load {count} of the service's page")
        reports = self.service.reports("landed")
        self.assertEqual(len(reports), count)
        self.assertEqual(json.loads(reports[-1])["history"], 1)

    def reload_from_the_stopped_page(self, program, window, count):
        wait_until(lambda: STOPPED_SHOWN in program.stderr(), message="the stopped page")
        self.assertEqual(len(self.requests()), count)
        # Its Reload button has the focus: Enter presses it.
        self.windows.activate(window)
        wait_until(lambda: self.windows.active() == window, timeout=10,
                   message="the window to take the focus")
        self.desktop.run("xdotool", "key", "--clearmodifiers", "Return")
        wait_until(lambda: len(self.service.reports("landed")) > count,
                   message="the service's page after Reload")
        # A navigation from our page, not a reload of the dead one.
        self.assertEqual(json.loads(self.service.reports("landed")[-1])["kind"], "navigate")


if __name__ == "__main__":
    harness.main()
