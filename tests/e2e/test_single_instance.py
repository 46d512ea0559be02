#!/usr/bin/env python3
"""The single-instance guard and the hand-over.

A later launch hands its arguments and working directory to the running instance and ends with
status 0 without a window of its own; the running instance shows, restores and focuses its window.
A deep link among plain arguments is not redeemed. A primary killed with SIGKILL leaves nothing
that stops the next launch from becoming the primary, simultaneous launches elect exactly one,
and a malformed message from a peer is dropped.
"""

import os
import pathlib
import signal
import socket
import stat
import struct

import harness
from harness import EndToEndTest, Home, wait_until

REDEEM = "/api/auth/desktop-redeem"


class SingleInstanceTest(EndToEndTest):

    def socket_path(self, directory=None):
        directory = pathlib.Path(directory or self.home.runtime)
        sockets = wait_until(lambda: list(directory.glob("*.sock")), timeout=10,
                             message=f"the guard's socket in {directory}")
        self.assertEqual(len(sockets), 1, sockets)
        return sockets[0]

    def assert_no_window_of(self, program):
        self.assertEqual(self.windows.find(pid=program.pid, visible_only=False), [])

    def assert_comes_back(self, window):
        wait_until(lambda: self.windows.is_viewable(window), timeout=15,
                   message="the window to be shown")
        wait_until(lambda: not self.windows.is_minimized(window), timeout=15,
                   message="the window to be restored")
        wait_until(lambda: self.windows.active() == window, timeout=15,
                   message="the window to have the focus")

    def test_a_later_plain_launch_exits_0_with_no_second_window(self):
        primary, window = self.start_and_wait()
        self.other_window()
        later, status = self.launch_later()
        self.assertEqual(status, 0)
        self.assertEqual(later.stderr(), "")
        self.assert_no_window_of(later)
        # The running instance comes forward instead.
        wait_until(lambda: self.windows.active() == window, timeout=15,
                   message="the running instance's window to have the focus")
        self.assertEqual(self.windows.count(), 1)
        self.assertTrue(primary.alive())

    def test_the_window_comes_back_after_being_hidden(self):
        # Plain, and as the desktop entry starts it from a menu: the flag without a link.
        for arguments in ((), ("--open-url",)):
            with self.subTest(arguments=arguments):
                primary, window = self.start_and_wait()
                self.windows.unmap(window)
                self.windows.wait_hidden(window)
                later, status = self.launch_later(*arguments)
                self.assertEqual(status, 0)
                self.assert_comes_back(window)
                self.assert_no_window_of(later)
                self.assertEqual(self.windows.count(), 1)
                self.windows.close(window)
                self.assertEqual(primary.wait(timeout=30), 0)

    def test_the_window_comes_back_after_being_minimised(self):
        primary, window = self.start_and_wait()
        self.windows.minimize(window)
        wait_until(lambda: self.windows.is_minimized(window), timeout=15,
                   message="the window to be minimised")
        self.windows.wait_hidden(window)
        later, status = self.launch_later()
        self.assertEqual(status, 0)
        self.assert_comes_back(window)
        self.assertEqual(self.windows.count(), 1)

    def test_a_deep_link_among_plain_arguments_is_not_redeemed(self):
        primary, window = self.start_and_wait()
        self.windows.minimize(window)
        wait_until(lambda: self.windows.is_minimized(window), timeout=15,
                   message="the window to be minimised")
        later, status = self.launch_later("solvarinde://auth/done?token=x")
        self.assertEqual(status, 0)
        # The hand-over arrived: the window is back ...
        self.assert_comes_back(window)
        # ... and nothing was redeemed, nor written: a link delivered after it is the only redeem.
        self.launch_later("--open-url", "solvarinde://auth/done?token=after")
        self.service.wait_for(REDEEM)
        self.assertEqual([r.query for r in self.service.received(REDEEM)], ["token=after"])
        self.assertNotIn("[deep-link]", primary.stderr())
        self.assertEqual(later.stderr(), "")

    def test_a_later_launch_after_kill_9_of_the_primary_becomes_the_primary(self):
        primary, window = self.start_and_wait()
        path = self.socket_path()
        os.kill(primary.pid, signal.SIGKILL)  # the main process only; its helpers die by themselves
        primary.process.wait(timeout=30)
        self.assertTrue(path.exists(), "the killed primary's socket stays behind")

        second, second_window = self.start_and_wait()
        self.assertTrue(second.alive())
        self.assertEqual(self.socket_path(), path)
        # It is the primary now: the next launch hands over to it.
        third, status = self.launch_later()
        self.assertEqual(status, 0)
        self.assert_no_window_of(third)
        self.assertTrue(second.alive())

    def test_simultaneous_launches_end_with_exactly_one_primary(self):
        programs = [self.start() for _ in range(4)]
        wait_until(lambda: sum(p.process.poll() is not None for p in programs) == 3, timeout=60,
                   message="all but one launch to end")
        ended = [p for p in programs if p.process.poll() is not None]
        self.assertEqual([p.process.returncode for p in ended], [0, 0, 0])
        primary = next(p for p in programs if p.process.poll() is None)
        self.windows.wait_visible(pid=primary.pid)
        for program in ended:
            self.assert_no_window_of(program)
        # The one left is the primary: a later launch hands over to it. Then, once the window
        # manager has handled what the hand-overs set off, there is still one window.
        later, status = self.launch_later()
        self.assertEqual(status, 0)
        self.assert_no_window_of(later)
        self.windows.sync()
        self.assertTrue(primary.alive())
        self.assertEqual(self.windows.count(), 1)

    def test_a_malformed_message_from_a_peer_is_dropped(self):
        primary, window = self.start_and_wait()
        path = self.socket_path()
        self.windows.unmap(window)
        self.windows.wait_hidden(window)
        stderr_before = primary.stderr()

        def send(data, end_short=False):
            """Sends `data` and returns what the instance answered before it hung up."""
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
                peer.settimeout(30)
                peer.connect(str(path))
                answer = b""
                try:
                    peer.sendall(data)
                    if end_short:
                        peer.shutdown(socket.SHUT_WR)
                    while chunk := peer.recv(64):
                        answer += chunk
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the instance may hang up first
                return answer

        # The instance hangs up on each without an acknowledgement; then the window manager has
        # handled whatever they set off.
        for data, end_short in [
                (b"hello, is anybody there?\n", False),
                (struct.pack(">I", 0xFFFFFFFF) + b"x" * 64, False),
                (struct.pack(">I", 20) + b"handover/9\0/\0prog\0\0\0\0", False),
                (struct.pack(">I", 11) + b"handover/1\0", False),
                (struct.pack(">I", 100) + b"handover/1\0/\0", True)]:
            with self.subTest(data=data[:24]):
                self.assertEqual(send(data, end_short), b"")
        self.windows.sync()
        self.assertFalse(self.windows.is_viewable(window), "a malformed message changed nothing")
        self.assertTrue(primary.alive())
        self.assertEqual(primary.stderr(), stderr_before)

        # The guard still serves well-formed hand-overs.
        later, status = self.launch_later()
        self.assertEqual(status, 0)
        self.assert_comes_back(window)

    def test_the_socket_and_its_folder_are_the_users_alone(self):
        primary, window = self.start_and_wait()
        path = self.socket_path()
        self.assertEqual(stat.S_IMODE(path.stat().st_mode) & 0o077, 0)
        self.assertEqual(path.stat().st_uid, os.geteuid())
        self.assertEqual(path.parent, self.home.runtime)

    def test_without_a_runtime_dir_the_guard_lives_in_a_private_temp_folder(self):
        temp = self.home.path / "tmp"
        temp.mkdir()
        env = {"XDG_RUNTIME_DIR": None, "TMPDIR": str(temp)}
        primary, window = self.start_and_wait(extra_env=env)
        folders = list(temp.glob(f"*-{os.geteuid()}"))
        self.assertEqual(len(folders), 1, folders)
        folder = folders[0]
        self.assertTrue(folder.is_dir() and not folder.is_symlink())
        self.assertEqual(stat.S_IMODE(folder.lstat().st_mode), 0o700)
        self.socket_path(folder)

        self.windows.unmap(window)
        self.windows.wait_hidden(window)
        later, status = self.launch_later(extra_env=env)
        self.assertEqual(status, 0)
        self.assert_comes_back(window)

    def test_a_later_launch_of_another_session_meets_the_running_instance(self):
        # su, ssh, cron or a launcher that cleans the environment: another runtime folder, or
        # none, on the same profile. The lock lies beside the profile's cookies and storage.
        primary, window = self.start_and_wait()
        profile = pathlib.Path(self.home.env["XDG_DATA_HOME"]) / "solvarinde-meet"
        locks = list(profile.glob("*.lock"))
        self.assertEqual(len(locks), 1, locks)
        self.assertTrue((profile / "QtWebEngine").is_dir(), "the profile is beside the lock")
        self.assertEqual(stat.S_IMODE(locks[0].stat().st_mode), 0o600)

        other_runtime = self.home.path / "other-run"
        other_runtime.mkdir(mode=0o700)
        temp = self.home.path / "tmp"
        temp.mkdir()
        for name, env in [("another runtime folder", {"XDG_RUNTIME_DIR": str(other_runtime)}),
                          ("no runtime folder", {"XDG_RUNTIME_DIR": None, "TMPDIR": str(temp)})]:
            with self.subTest(name):
                self.windows.unmap(window)
                self.windows.wait_hidden(window)
                later, status = self.launch_later(extra_env=env)
                self.assertEqual(status, 0)
                self.assert_no_window_of(later)
                self.assert_comes_back(window)
        self.assertEqual(self.windows.count(), 1)
        self.assertTrue(primary.alive())

    def test_without_a_guard_the_program_runs_on(self):
        # The guard's temp folder may now be entered by others: the next launch refuses it and
        # runs as an instance of its own.
        temp = self.home.path / "tmp"
        temp.mkdir()
        first, window = self.start_and_wait(extra_env={"XDG_RUNTIME_DIR": None,
                                                       "TMPDIR": str(temp)})
        next(temp.glob(f"*-{os.geteuid()}")).chmod(0o755)
        other_home = Home()
        self.addCleanup(other_home.remove)
        second = self.start(home=other_home, extra_env={"XDG_RUNTIME_DIR": None,
                                                         "TMPDIR": str(temp)})
        self.windows.wait_visible(pid=second.pid)
        self.assertTrue(second.alive())
        self.assertIn("[single-instance] running without the single-instance guard: ",
                      second.stderr())
        self.assertEqual(len(self.windows.find()), 2)


if __name__ == "__main__":
    harness.main()
