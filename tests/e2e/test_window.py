#!/usr/bin/env python3
"""The window, the start page, the user agent, the persistent profile and a regular end."""

import time

import harness
from harness import SERVICE_BASE, USER_AGENT, EndToEndTest, wait_until

AGENT_PAGE = """<!doctype html><title>agent</title><script>
%s
report("agent", navigator.userAgent);
report("history", String(history.length));
</script>""" % harness.REPORT_JS

LOADED_PAGE = """<!doctype html><title>room</title><script>
%s
addEventListener("load", function () { report("loaded", "1"); });
</script>""" % harness.REPORT_JS


class WindowTest(EndToEndTest):

    def test_window_title_size_and_limits(self):
        program, window = self.start_and_wait()
        self.assertEqual(self.windows.title(window), "Solvarinde Meet")
        self.assertEqual(self.windows.geometry(window), (1280, 800))
        self.windows.resize(window, 300, 200)
        wait_until(lambda: self.windows.geometry(window) != (1280, 800), timeout=5,
                   message="the resize to take effect")
        width, height = self.windows.geometry(window)
        self.assertEqual((width, height), (800, 600))
        self.assertEqual(self.windows.count(), 1)

    def test_title_stays_when_the_page_has_its_own(self):
        self.service.set_page("/", """<!doctype html><title>Something else</title><script>
%s
setTimeout(function () { document.title = "Renamed"; report("titled", document.title); }, 100);
</script>""" % harness.REPORT_JS)
        program, window = self.start_and_wait()
        self.assertEqual(self.service.wait_report("titled"), "Renamed")
        self.assertEqual(self.windows.title(window), "Solvarinde Meet")

    def test_every_request_carries_the_user_agent_and_scripts_read_it(self):
        self.service.set_page("/", AGENT_PAGE)
        program, window = self.start_and_wait()
        self.assertEqual(self.service.wait_report("agent"), USER_AGENT)
        # The start page replaced itself: going back does not return to it.
        self.assertEqual(self.service.wait_report("history"), "1")
        requests = self.service.received(method=None)
        self.assertTrue(requests)
        for request in requests:
            self.assertEqual(request.headers.get("user-agent"), USER_AGENT, repr(request))

    def test_a_slow_service_is_asked_for_its_page_once(self):
        # The start page hands over twice (its refresh directive, then its timer 50 ms later);
        # with a service that takes longer than that to answer, the second must not start the
        # request again.
        def slow(request):
            time.sleep(0.5)
            return 200, [("Content-Type", "text/html")], LOADED_PAGE.encode()
        self.service.set_route("/", slow)
        program, window = self.start_and_wait()
        # The service's page has loaded: the start page, and any hand-over of its, are gone.
        self.service.wait_report("loaded")
        self.assertEqual(len(self.service.received("/")), 1)

    def test_closing_the_window_ends_the_process_with_0(self):
        program, window = self.start_and_wait()
        self.windows.close(window)
        self.assertEqual(program.wait(timeout=30), 0)

    def test_cookies_survive_a_restart(self):
        def root(request):
            headers = [("Content-Type", "text/html")]
            if "session=kept" not in request.headers.get("cookie", ""):
                headers.append(("Set-Cookie", "session=kept; Path=/; HttpOnly"))
            return 200, headers, LOADED_PAGE.encode()
        self.service.set_route("/", root)

        program, window = self.start_and_wait()
        # The request reaching the service is not enough: the window may close before its
        # answer, and its cookie, arrive. A page that ran its script has had its headers read.
        self.service.wait_report("loaded")
        self.windows.close(window)
        self.assertEqual(program.wait(timeout=30), 0)
        first = self.service.received("/")
        self.assertNotIn("session=kept", first[0].headers.get("cookie", ""))

        self.service.reset()
        program, window = self.start_and_wait()
        request = self.service.wait_for("/")
        self.assertIn("session=kept", request.headers.get("cookie", ""))


if __name__ == "__main__":
    harness.main()
