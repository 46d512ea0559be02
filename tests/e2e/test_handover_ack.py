#!/usr/bin/env python3
"""The hand-over is acknowledged.

A later launch ends only once the running instance has taken its arguments and said so. When the
running instance dies before it answers (here: stopped, then killed), the later launch keeps its
arguments, becomes the running instance itself and handles them: a sign-in link is then redeemed
as on a cold start.
"""

import os
import signal
import time

import harness
from harness import EndToEndTest, wait_until

REDEEM = "/api/auth/desktop-redeem"
LANDED_PAGE = """<!doctype html><title>Signed in</title><script>
%s
report("landed", location.search);
</script>""" % harness.REPORT_JS


def process_state(pid):
    """The one-letter state of process `pid` (R, S, T, Z, ...), from /proc/<pid>/stat."""
    with open(f"/proc/{pid}/stat") as stat:
        # The command name is in parentheses and may hold anything; the state follows it.
        return stat.read().rpartition(")")[2].split()[0]


def socket_descriptors(pid):
    """The local and network sockets process `pid` holds open."""
    found = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except FileNotFoundError:
            continue  # closed meanwhile
        if target.startswith("socket:"):
            found.append(target)
    return found


def kill_group(pid):
    """SIGKILL to the process group of `pid` (a program and its engine helpers), stopped or not."""
    try:
        os.killpg(pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass


class HandoverAcknowledgementTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.service.set_page(REDEEM, LANDED_PAGE)
        self.stopped = []

    def tearDown(self):
        # A stopped program would not end on the harness's SIGTERM.
        for program in self.stopped:
            kill_group(program.pid)
        super().tearDown()

    def stop_primary(self):
        primary, window = self.start_and_wait()
        self.stopped.append(primary)
        os.kill(primary.pid, signal.SIGSTOP)
        wait_until(lambda: process_state(primary.pid) == "T", timeout=15,
                   message="the running instance to be stopped")
        return primary, window

    def wait_for_answer_awaited(self, later):
        """Returns once `later` holds a connection and sleeps: it waits for the answer.

        Before the guard it has no socket; connecting to the stopped instance and sending to it
        do not block (the kernel queues both), so the only sleep with a socket is the wait for
        the acknowledgement.
        """
        def waiting():
            status = later.process.poll()
            if status is not None:
                self.fail(f"the later launch ended with status {status} before any answer")
            return socket_descriptors(later.pid) and process_state(later.pid) == "S"
        wait_until(waiting, timeout=30,
                   message="the later launch to wait for the running instance's answer")

    def assert_taken_by_the_running_instance_after(self, held_for, token):
        """The running instance goes on at once, or only after `held_for` seconds (busy,
        stopped, or slow to start on a loaded machine). Within the later launch's patience the
        link is redeemed once, by the running instance, and no second instance starts."""
        primary, window = self.stop_primary()
        # As a launcher starts it: with a startup id, which the newest hand-over carries.
        later = self.start("--open-url", f"solvarinde://auth/done?token={token}",
                           extra_env={"DESKTOP_STARTUP_ID": "e2e-launcher_TIME1000"})
        self.wait_for_answer_awaited(later)
        if held_for:
            # The running instance stays stopped that long; whatever the later launch did
            # meanwhile shows below, in its status and in the service's requests.
            time.sleep(held_for)

        os.kill(primary.pid, signal.SIGCONT)
        self.assertEqual(later.wait(timeout=30), 0)
        # The running instance has it: it redeems the link; the later launch had no window and
        # has ended, so no other redeem can come.
        self.assertEqual(self.service.wait_for(REDEEM).query, f"token={token}")
        self.assertEqual(self.service.wait_report("landed"), f"?token={token}")
        # Whatever the running instance still had of that hand-over (a second copy of it) it
        # handles before the next one: once the next link has landed, the first was redeemed
        # once.
        after, status = self.launch_later("--open-url", "solvarinde://auth/done?token=next1")
        self.assertEqual(status, 0)
        wait_until(lambda: "?token=next1" in self.service.reports("landed"), timeout=30,
                   message="the next link's page")
        self.assertEqual([r.query for r in self.service.received(REDEEM)],
                         [f"token={token}", "token=next1"])
        self.assertEqual(self.windows.find(pid=later.pid, visible_only=False), [])
        self.assertEqual(self.windows.count(), 1)
        self.assertEqual(later.stderr(), "")
        self.assertTrue(primary.alive())

    def test_a_later_launch_ends_once_the_running_instance_has_taken_its_link(self):
        self.assert_taken_by_the_running_instance_after(0, "held5")

    def test_a_later_launch_waits_for_a_running_instance_stopped_for_long(self):
        # Longer than the ten seconds after which a later launch used to run without the guard.
        self.assert_taken_by_the_running_instance_after(15, "held15")

    def test_a_later_launch_becomes_the_running_instance_when_it_dies_unanswering(self):
        primary, window = self.stop_primary()
        later = self.start("--open-url", "solvarinde://auth/done?token=orphan7")
        self.wait_for_answer_awaited(later)

        kill_group(primary.pid)
        primary.process.wait(timeout=30)
        # The later launch redeems its link itself, in a window of its own.
        request = self.service.wait_for(REDEEM, timeout=60)
        self.assertEqual(request.query, "token=orphan7")
        self.assertEqual(self.service.wait_report("landed", timeout=60), "?token=orphan7")
        self.windows.wait_visible(pid=later.pid)
        wait_until(lambda: not self.windows.find(pid=primary.pid, visible_only=False),
                   timeout=15, message="the killed instance's window to go")
        self.assertEqual(self.windows.count(), 1)
        self.assertTrue(later.alive())
        # With the guard: it took the lock rather than run without it. The token stays unsaid.
        self.assertNotIn("[single-instance]", later.stderr())
        self.assertNotIn("orphan7", later.stderr())

        # It is the running instance now: the next launch hands over to it.
        next_launch, status = self.launch_later()
        self.assertEqual(status, 0)
        self.assertEqual(self.windows.find(pid=next_launch.pid, visible_only=False), [])
        self.assertTrue(later.alive())


if __name__ == "__main__":
    harness.main()
