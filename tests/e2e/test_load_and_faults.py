#!/usr/bin/env python3
"""The running instance under load, after faults and against hostile input.

Fifty later launches at once all hand over and end with 0, and there stays one window. One
--open-url delivery of a thousand links is handled in order: one line per malformed link, the
last valid token is the one the window ends on. Links of a megabyte, with escaped NULs or with
bytes that are not UTF-8 get their line and change nothing else. After SIGKILL of the whole
running instance, launches at once elect exactly one new primary.
"""

import os
import signal
import socket
import struct
import time

import harness
from harness import PROGRAM, EndToEndTest, wait_until

REDEEM = "/api/auth/desktop-redeem"
LANDED_PAGE = """<!doctype html><title>Signed in</title><script>
%s
report("landed", location.search);
</script>""" % harness.REPORT_JS
# A single argument of a process may hold at most 32 pages (MAX_ARG_STRLEN).
LARGEST_ARGUMENT = 32 * 4096 - 1


def deep_link_lines(program):
    return [line for line in program.stderr().splitlines() if line.startswith("[deep-link]")]


class LoadAndFaultsTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.service.set_page(REDEEM, LANDED_PAGE)

    def assert_no_window_of(self, program):
        self.assertEqual(self.windows.find(pid=program.pid, visible_only=False), [])

    def wait_all(self, programs, timeout=120):
        deadline = time.monotonic() + timeout
        return [p.wait(timeout=max(1.0, deadline - time.monotonic())) for p in programs]

    def socket_path(self):
        sockets = wait_until(lambda: list(self.home.runtime.glob("*.sock")), timeout=10,
                             message="the running instance's socket")
        self.assertEqual(len(sockets), 1, sockets)
        return sockets[0]

    def hand_over_raw(self, *arguments):
        """Sends one hand-over the way a later launch does, with arguments of any length, and
        returns the instance's answer: it has taken the launch once it answers."""
        fields = [b"handover/1", os.fsencode(os.getcwd()), os.fsencode(PROGRAM),
                  *(os.fsencode(a) for a in arguments)]
        payload = b"".join(field + b"\0" for field in fields)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
            peer.settimeout(60)
            peer.connect(str(self.socket_path()))
            peer.sendall(struct.pack(">I", len(payload)) + payload)
            answer = b""
            while chunk := peer.recv(64):
                answer += chunk
            return answer

    def wait_lines(self, program, count, timeout=60):
        return wait_until(lambda: len(deep_link_lines(program)) >= count and
                          deep_link_lines(program), timeout=timeout,
                          message=f"{count} [deep-link] lines")

    def test_fifty_later_launches_at_once(self):
        primary, window = self.start_and_wait()
        later = [self.start() for _ in range(50)]
        statuses = self.wait_all(later)
        self.assertEqual(statuses, [0] * 50)
        # Every one was handed over: none ran an instance of its own or said a word.
        for program in later:
            self.assertEqual(program.stderr(), "")
            self.assert_no_window_of(program)
        # It still serves the next one ...
        self.windows.unmap(window)
        self.windows.wait_hidden(window)
        after, status = self.launch_later()
        self.assertEqual(status, 0)
        wait_until(lambda: self.windows.is_viewable(window), timeout=15,
                   message="the window to come back")
        # ... and, once the window manager has handled what the hand-overs set off, it still
        # has one window.
        self.windows.sync()
        self.assertTrue(primary.alive())
        self.assertEqual(self.windows.count(), 1)
        self.assertEqual(self.windows.find(pid=primary.pid), [window])

    def test_one_delivery_of_a_thousand_links_is_handled_in_order(self):
        primary, window = self.start_and_wait()
        links, expected_lines, valid_tokens = [], [], []
        for i in range(1000):
            kind = i % 6
            if kind in (0, 3):
                token = f"valid{i:04d}"
                valid_tokens.append(token)
                links.append(f"solvarinde://auth/done?token={token}")
            elif kind == 1:
                links.append(f"solvarinde://auth/other{i}?token=route{i}")
                expected_lines.append(f"[deep-link] unknown route: host=auth path=/other{i}")
            elif kind == 2:
                links.append(f"solvarinde://auth/done?code=none{i}")
                expected_lines.append("[deep-link] auth/done arrived without ?token=")
            elif kind == 4:
                links.append(f"solvarinde://auth/done?token={i:04d}" + "L" * 253)
                expected_lines.append(
                    "[deep-link] auth/done token is empty or absurdly long; ignoring")
            else:
                links.append(f"https://example.com/{i}")
                expected_lines.append(
                    f"[deep-link] ignoring non-solvarinde url: https://example.com/{i}")

        later, status = self.launch_later("--open-url", *links, timeout=60)
        self.assertEqual(status, 0)
        self.assertEqual(later.stderr(), "")
        self.wait_lines(primary, len(expected_lines))
        last = valid_tokens[-1]
        wait_until(lambda: self.service.reports("landed")[-1:] == [f"?token={last}"],
                   timeout=60, message="the last valid token's page")
        # Nothing follows it: the page of a link of the next launch comes right after it.
        self.launch_later("--open-url", "solvarinde://auth/done?token=next")
        wait_until(lambda: "?token=next" in self.service.reports("landed"), timeout=60,
                   message="the next launch's page")

        self.assertEqual(deep_link_lines(primary), expected_lines)
        self.assertEqual(self.service.reports("landed")[-2:], [f"?token={last}", "?token=next"])
        # Each valid link navigated in turn, each cutting the one before short: what reached the
        # service are valid tokens, the last one among them.
        redeemed = [r.params["token"][0] for r in self.service.received(REDEEM)]
        self.assertEqual(redeemed[-1], "next")
        self.assertIn(last, redeemed)
        self.assertTrue(set(redeemed[:-1]) <= set(valid_tokens), redeemed)
        self.assertNotIn("valid", primary.stderr())
        self.assertNotIn("desktop-redeem", primary.stderr())
        self.assertTrue(primary.alive())
        self.assertEqual(self.windows.count(), 1)

    def test_hostile_links_get_their_line_and_change_nothing(self):
        primary, window = self.start_and_wait()
        self.service.reset()
        megabyte = 1_000_000
        # Far longer than any argument can be: it comes the way any process of the user could
        # send it, straight to the socket.
        for path in ("done?token=" + "M" * megabyte, "p" * megabyte + "?token=P"):
            self.assertEqual(self.hand_over_raw("--open-url", "solvarinde://auth/" + path),
                             b"\x06")
        # The longest a single argument may be, through a real later launch.
        later, status = self.launch_later(
            "--open-url", "solvarinde://auth/done?token=" + "A" * (LARGEST_ARGUMENT - 29))
        self.assertEqual(status, 0)
        # A NUL cannot be in an argument: it comes escaped. Bytes that are not UTF-8 come raw.
        later, status = self.launch_later(
            "--open-url",
            "solvarinde://auth/done%00?token=nul1",
            "solvarinde://auth/done?token%00=nul2",
            "solvarinde://au%00th/done?token=nul3",
            b"solvarinde://auth/d\xffone?token=bad1",
            b"solvarinde://auth/done\xc3(?token=bad2",
            b"solvarinde://auth/done?\xff\xfe=bad3",
            "solvarinde://auth/done?token=after")
        self.assertEqual(status, 0)
        self.assertEqual(later.stderr(), "")

        expected = [
            "[deep-link] auth/done token is empty or absurdly long; ignoring",
            "[deep-link] unknown route: host=auth path=/" + "p" * megabyte,
            "[deep-link] auth/done token is empty or absurdly long; ignoring",
            "[deep-link] unknown route: host=auth path=/done%00",
            "[deep-link] auth/done arrived without ?token=",
            "[deep-link] unknown route: host=au%00th path=/done",
            "[deep-link] unknown route: host=auth path=/d%EF%BF%BDone",
            "[deep-link] unknown route: host=auth path=/done%EF%BF%BD(",
            "[deep-link] auth/done arrived without ?token=",
        ]
        # The valid link after them is still redeemed: the instance took it all in its stride.
        self.assertEqual(self.service.wait_for(REDEEM).query, "token=after")
        self.wait_lines(primary, len(expected))
        self.assertEqual(deep_link_lines(primary), expected)
        self.assertEqual([r.query for r in self.service.received(REDEEM)], ["token=after"])
        output = primary.stderr()
        for secret in ("MMMM", "AAAA", "nul1", "nul2", "nul3", "bad1", "bad2", "bad3"):
            self.assertNotIn(secret, output)
        self.windows.sync()
        self.assertTrue(primary.alive())
        self.assertEqual(self.windows.count(), 1)

    def test_after_kill_9_launches_at_once_elect_one_new_primary(self):
        primary, window = self.start_and_wait()
        self.socket_path()
        # The whole instance, engine helpers included, without a chance to clean up.
        os.killpg(primary.pid, signal.SIGKILL)
        primary.process.wait(timeout=30)
        wait_until(lambda: not self.windows.find(pid=primary.pid, visible_only=False),
                   timeout=15, message="the killed instance's window to go")

        launches = [self.start() for _ in range(5)]
        wait_until(lambda: sum(p.process.poll() is not None for p in launches) == 4, timeout=90,
                   message="all launches but one to end")
        ended = [p for p in launches if p.process.poll() is not None]
        self.assertEqual([p.process.returncode for p in ended], [0] * 4)
        survivor = next(p for p in launches if p.process.poll() is None)
        window = self.windows.wait_visible(pid=survivor.pid)
        for program in ended:
            self.assert_no_window_of(program)
            self.assertEqual(program.stderr(), "")

        # The new primary serves later launches.
        self.windows.unmap(window)
        self.windows.wait_hidden(window)
        later, status = self.launch_later()
        self.assertEqual(status, 0)
        wait_until(lambda: self.windows.is_viewable(window), timeout=15,
                   message="the new primary's window to come back")
        self.assertTrue(survivor.alive())
        self.assertEqual(self.windows.count(), 1)


if __name__ == "__main__":
    harness.main()
