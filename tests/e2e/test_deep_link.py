#!/usr/bin/env python3
"""Deep links end to end: the router and the deep-link facility.

`solvarinde-meet --open-url <links>` hands its links to the running instance, which redeems a
sign-in link by navigating its window to the service's redeem address, and ends with status 0.
A malformed link writes its line to the running instance's standard error and changes nothing.
With no instance running, the launch becomes the instance and redeems its link (the cold start).
The token never appears in any output.
"""

import harness
from harness import EndToEndTest, wait_until

REDEEM = "/api/auth/desktop-redeem"
LANDED_PAGE = """<!doctype html><title>Signed in</title><script>
%s
report("landed", location.search);
</script>""" % harness.REPORT_JS


class DeepLinkTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.service.set_page(REDEEM, LANDED_PAGE)

    def assert_token_absent(self, token, *programs):
        for program in programs:
            output = program.stderr()
            self.assertNotIn(token, output)
            self.assertNotIn("desktop-redeem", output)

    def test_a_link_reaches_the_running_instance(self):
        primary, window = self.start_and_wait()
        self.other_window()
        later, status = self.launch_later("--open-url", "solvarinde://auth/done?token=abc")
        self.assertEqual(status, 0)

        request = self.service.wait_for(REDEEM)
        self.assertEqual(request.query, "token=abc")
        self.assertEqual(self.service.wait_report("landed"), "?token=abc")
        wait_until(lambda: self.windows.active() == window, timeout=15,
                   message="the window to be shown and focused")
        self.assertTrue(self.windows.is_viewable(window))
        self.assertEqual(self.windows.find(pid=later.pid, visible_only=False), [])
        self.assertEqual(self.windows.count(), 1)
        self.assertEqual(later.stderr(), "")
        self.assert_token_absent("token=abc", primary, later)

    def test_a_hidden_window_is_shown_by_a_link(self):
        primary, window = self.start_and_wait()
        self.windows.unmap(window)
        self.windows.wait_hidden(window)
        later, status = self.launch_later("--open-url", "solvarinde://auth/done?token=Zq9-_x")
        self.assertEqual(status, 0)
        self.assertEqual(self.service.wait_for(REDEEM).query, "token=Zq9-_x")
        wait_until(lambda: self.windows.is_viewable(window), timeout=15,
                   message="the window to be shown")
        self.assert_token_absent("Zq9-_x", primary, later)

    def test_a_token_is_encoded_byte_by_byte(self):
        primary, window = self.start_and_wait()
        later, status = self.launch_later(
            "--open-url", "solvarinde://auth/done?token=a.b+c~%C3%A9&token=second")
        self.assertEqual(status, 0)
        request = self.service.wait_for(REDEEM)
        # The first token pair, decoded ("+" is a space), encoded again byte by byte. The router
        # writes "." and "~" as %2E and %7E (unit-tested); Qt's URL type, through which every
        # navigation passes, normalises escapes of unreserved characters to the characters, an
        # equivalent form (RFC 3986, 6.2.2.2), so the service sees them plain.
        self.assertIn(request.query, ("token=a%2Eb%20c%7E%C3%A9", "token=a.b%20c~%C3%A9"))
        self.assertEqual(request.params, {"token": ["a.b c~\u00e9"]})

    def test_a_malformed_link_writes_its_line_and_changes_nothing(self):
        primary, window = self.start_and_wait()
        thief = self.other_window()
        self.service.reset()
        cases = [
            ("solvarinde://auth/other?token=SECRET1",
             "[deep-link] unknown route: host=auth path=/other"),
            ("solvarinde://AUTH/done?token=SECRET2",
             "[deep-link] unknown route: host=AUTH path=/done"),
            ("solvarinde://auth/done?code=SECRET3",
             "[deep-link] auth/done arrived without ?token="),
            ("solvarinde://auth/done?token=",
             "[deep-link] auth/done token is empty or absurdly long; ignoring"),
            ("solvarinde://auth/done?token=" + "S" * 257,
             "[deep-link] auth/done token is empty or absurdly long; ignoring"),
            ("mailto:someone@example.com",
             "[deep-link] ignoring non-solvarinde url: mailto:someone@example.com"),
        ]
        for link, line in cases:
            with self.subTest(link=link[:60]):
                later, status = self.launch_later("--open-url", link)
                self.assertEqual(status, 0)
                self.assertEqual(later.stderr(), "")
                wait_until(lambda: line + "\n" in primary.stderr(), timeout=15,
                           message=f"the line {line!r}")

        # Texts that do not parse leave no trace at all: the line of the next launch's link is
        # all that follows.
        before = primary.stderr()
        later, status = self.launch_later("--open-url", "::not a url", "http://[::1")
        self.assertEqual(status, 0)
        self.launch_later("--open-url", "mailto:next@example.com")
        next_line = "[deep-link] ignoring non-solvarinde url: mailto:next@example.com\n"
        wait_until(lambda: next_line in primary.stderr(), timeout=15, message="the next line")
        self.assertEqual(primary.stderr(), before + next_line)

        # Nothing changed once the window manager has handled what they set off: the other
        # window keeps the focus, no new window.
        self.windows.sync()
        self.assertEqual(self.windows.active(), thief)
        self.assertEqual(self.windows.count(), 1)
        # No navigation: a valid link after them all is the first since they came (the engine
        # may still fetch the page's icon).
        self.launch_later("--open-url", "solvarinde://auth/done?token=valid1")
        self.assertEqual(self.service.wait_report("landed"), "?token=valid1")
        self.assertEqual([(r.path, r.query) for r in self.service.received(method=None)
                          if r.path not in ("/favicon.ico", "/report")],
                         [(REDEEM, "token=valid1")])
        self.assertTrue(primary.alive())
        for secret in ("SECRET1", "SECRET2", "SECRET3", "S" * 257):
            self.assertNotIn(secret, primary.stderr())
        lines = [l for l in primary.stderr().splitlines() if l.startswith("[deep-link]")]
        self.assertEqual(lines, [line for _, line in cases] + [next_line.rstrip("\n")])

    def test_one_delivery_of_several_links_is_handled_in_order(self):
        primary, window = self.start_and_wait()
        later, status = self.launch_later(
            "--open-url", "file:///etc/hostname", "solvarinde://auth/done?token=first",
            "solvarinde://auth/done?token=second")
        self.assertEqual(status, 0)
        wait_until(lambda: "[deep-link] ignoring non-solvarinde url: file:///etc/hostname\n"
                   in primary.stderr(), timeout=15, message="the file URL's line")
        self.service.wait_for(REDEEM, where=lambda r: r.query == "token=second")
        # The later navigation is the one that remains in the window: the page of a link after
        # it follows it directly.
        wait_until(lambda: self.service.reports("landed")[-1:] == ["?token=second"], timeout=15,
                   message="the second redeem page to be the one shown")
        self.launch_later("--open-url", "solvarinde://auth/done?token=third")
        wait_until(lambda: "?token=third" in self.service.reports("landed"), timeout=15,
                   message="the third redeem page")
        self.assertEqual(self.service.reports("landed")[-2:], ["?token=second", "?token=third"])

    def test_cold_start_redeems_the_link_of_the_first_launch(self):
        withdrawals = self.watch_withdrawals()
        program = self.start("--open-url", "solvarinde://auth/done?token=cold42")
        window = self.windows.wait_visible(pid=program.pid)
        request = self.service.wait_for(REDEEM)
        self.assertEqual(request.query, "token=cold42")
        self.assertEqual(self.service.wait_report("landed"), "?token=cold42")
        # The link came while the window was still being mapped. Taking it down then, to map it
        # again, races the window manager, which can end up leaving it off screen for good.
        withdrawals.mark()
        self.assertEqual(withdrawals.withdrawals(window), 0)
        self.assertTrue(program.alive())
        self.assertEqual(self.windows.count(), 1)
        self.assertTrue(self.windows.is_viewable(window))
        self.assert_token_absent("cold42", program)

        # It is the running instance: a later link goes to it.
        later, status = self.launch_later("--open-url", "solvarinde://auth/done?token=warm43")
        self.assertEqual(status, 0)
        self.service.wait_for(REDEEM, where=lambda r: r.query == "token=warm43")

    def test_cold_start_with_a_malformed_link_starts_normally(self):
        program = self.start("--open-url", "solvarinde://auth/done")
        self.windows.wait_visible(pid=program.pid)
        self.service.wait_for("/")
        wait_until(lambda: "[deep-link] auth/done arrived without ?token=\n" in program.stderr(),
                   timeout=15, message="the line of the malformed link")
        # It redeemed nothing: a valid link after it is the only redeem.
        later, status = self.launch_later("--open-url", "solvarinde://auth/done?token=after")
        self.assertEqual(status, 0)
        self.assertEqual(self.service.wait_report("landed"), "?token=after")
        self.assertEqual([r.query for r in self.service.received(REDEEM)], ["token=after"])
        self.assertTrue(program.alive())


if __name__ == "__main__":
    harness.main()
