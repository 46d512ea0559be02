#!/usr/bin/env python3
"""Signing in to a proxy and to a site: Debian's squid asking for a sign-in (407, Basic) in front
of the fake service on a name, and a site answering 401; the program asks in its window, and
keeps a proxy's credential in a real Secret Service (gnome-keyring) on the desktop's bus."""

import base64
import os
import subprocess

from harness import (REPORT_JS, SERVICE_BASE, SERVICE_PORT, EndToEndTest, main, wait_until)
from squid_proxy import Squid

# The service on a name: the engine sends a loopback literal past any proxy.
SERVICE_NAME = "meet.test"
ROOM = f"http://{SERVICE_NAME}:{SERVICE_PORT}/room"
ROOM_PAGE = "<!doctype html><title>Room</title><h1>Room</h1>"
PROXY_QUESTION = "Proxy sign-in"
SITE_QUESTION = "Sign in"
USER, PASSWORD = "alice", "s3cret word"
KEYRING_PASSWORD = "keyring password"
REFUSED_PAGE = f"<!doctype html><title>Refused</title><script>{REPORT_JS}report('refused', 1)</script>"


class Keyring:
    """gnome-keyring-daemon's Secret Service on the desktop's bus, its login keyring in `home`,
    unlocked with a known password, as a desktop session starts it."""

    def __init__(self, desktop, home):
        env = dict(os.environ, **desktop.env, **home.env)
        self.env = env
        self.process = subprocess.Popen(
            ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.process.stdin.write(KEYRING_PASSWORD.encode())
        self.process.stdin.close()
        wait_until(self._owned, message="the keyring on the bus")

    def _owned(self):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.freedesktop.secrets"], env=self.env, capture_output=True, text=True)
        return "boolean true" in result.stdout

    def items(self):
        """The labels and attributes of every item, as secret-tool lists them (no secrets)."""
        result = subprocess.run(["secret-tool", "search", "--all", "--unlock", "xdg:schema",
                                 "org.qt.keychain"], env=self.env, capture_output=True,
                                text=True, timeout=30)
        return result.stdout + result.stderr

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        wait_until(lambda: not self._owned(), message="the keyring to leave the bus")


class SignInTest(EndToEndTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.squid = Squid({USER: PASSWORD}, [SERVICE_NAME])
        except Exception:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.squid.close()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.keyring = Keyring(self.desktop, self.home)
        self.addCleanup(self.keyring.close)
        # The loopback service sends the window on to the service's name.
        self.service.set_route("/", lambda request: (302, [("Location", ROOM)], b""))
        self.service.set_page("/room", ROOM_PAGE)
        self.refusals_before = self.squid.refusals()

    def start_through_proxy(self):
        return self.start(extra_env={"http_proxy": self.squid.url, "no_proxy": None,
                                     "NO_PROXY": None})

    # --- helpers ---------------------------------------------------------------------------

    def wait_question(self, program, title):
        question = self.windows.wait_visible(title=title, pid=program.pid)
        self.windows.activate(question)
        wait_until(lambda: self.windows.active() == question,
                   message="the question to take the focus")
        return question

    def answer(self, program, title, user, password):
        """Types the user name and password into the question `title` and presses Enter."""
        question = self.wait_question(program, title)
        # After a refusal the user name is filled in and the password field has the focus.
        if user is not None:
            self.desktop.run("xdotool", "type", "--delay", "20", user)
            self.desktop.run("xdotool", "key", "--clearmodifiers", "Tab")
        self.desktop.run("xdotool", "type", "--delay", "20", password)
        self.desktop.run("xdotool", "key", "--clearmodifiers", "Return")
        wait_until(lambda: not self.windows.is_viewable(question),
                   message="the question to go away")

    def cancel(self, program, title):
        question = self.wait_question(program, title)
        self.desktop.run("xdotool", "key", "--clearmodifiers", "Escape")
        wait_until(lambda: not self.windows.is_viewable(question),
                   message="the question to go away")

    def room_through_proxy(self):
        request = self.service.wait_for("/room", where=lambda r: "squid" in r.headers.get("via", ""))
        # Squid logs a request once its answer has gone back.
        wait_until(lambda: self.squid.served(USER, "/room"),
                   message=f"squid to log the signed-in request: {self.squid.access_log()}")
        return request

    def refusals(self):
        return self.squid.refusals() - self.refusals_before

    def questions_asked(self, program):
        return program.stderr().count("asking the user")

    # --- tests -----------------------------------------------------------------------------

    def test_the_proxy_is_asked_about_once_and_the_page_loads_through_it(self):
        program = self.start_through_proxy()
        self.answer(program, PROXY_QUESTION, USER, PASSWORD)
        self.room_through_proxy()
        self.assertEqual(self.questions_asked(program), 1, program.stderr())
        self.assertLessEqual(self.refusals(), 2, self.squid.access_log())
        self.assertNotIn(PASSWORD, program.stderr())

    def test_a_refused_password_asks_again_once(self):
        program = self.start_through_proxy()
        self.answer(program, PROXY_QUESTION, USER, "wrong")
        self.answer(program, PROXY_QUESTION, None, PASSWORD)
        self.room_through_proxy()
        self.assertEqual(self.questions_asked(program), 2, program.stderr())
        self.assertEqual(program.stderr().count("the last answer was not accepted"), 1)
        self.assertLessEqual(self.refusals(), 3, self.squid.access_log())

    def test_cancel_shows_the_programs_page_and_its_retry_asks_again(self):
        program = self.start_through_proxy()
        self.cancel(program, PROXY_QUESTION)
        # The program's page has loaded: every request of the cancelled load has ended.
        wait_until(lambda: "the proxy's sign-in page is shown" in program.stderr(),
                   message="the program's page")
        self.assertLessEqual(self.refusals(), 3, self.squid.access_log())
        self.assertEqual(self.questions_asked(program), 1, program.stderr())
        self.assertFalse(self.service.received("/room"))
        # Retry has the focus on that page.
        window = self.windows.wait_visible(pid=program.pid)
        self.windows.activate(window)
        wait_until(lambda: self.windows.active() == window, message="the window's focus")
        self.desktop.run("xdotool", "key", "--clearmodifiers", "Return")
        self.answer(program, PROXY_QUESTION, USER, PASSWORD)
        self.room_through_proxy()

    def test_a_remembered_credential_signs_in_at_the_next_start(self):
        program = self.start_through_proxy()
        question = self.wait_question(program, PROXY_QUESTION)
        self.desktop.run("xdotool", "type", "--delay", "20", USER)
        self.desktop.run("xdotool", "key", "--clearmodifiers", "Tab")
        self.desktop.run("xdotool", "type", "--delay", "20", PASSWORD)
        # Tab goes on to "Remember in the keyring"; the space bar ticks it.
        self.desktop.run("xdotool", "key", "--clearmodifiers", "Tab", "space", "Return")
        wait_until(lambda: not self.windows.is_viewable(question),
                   message="the question to go away")
        self.room_through_proxy()
        wait_until(lambda: "the keyring keeps the credential" in program.stderr(),
                   message="the keyring to keep the credential: " + program.stderr()[-3000:])
        self.assertIn(f"proxy 127.0.0.1:{self.squid.port}", self.keyring.items())
        program.stop()
        self.service.reset()
        again = self.start_through_proxy()
        self.room_through_proxy()
        self.assertIn("answering with the remembered one", again.stderr())
        self.assertEqual(self.questions_asked(again), 0, again.stderr())
        self.assertFalse(self.windows.find(PROXY_QUESTION, visible_only=False, pid=again.pid))


class SiteSignInTest(EndToEndTest):
    """A site answering 401 until it gets its credential."""

    def setUp(self):
        super().setUp()
        expected = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()

        def protected(request):
            if request.headers.get("authorization") == expected:
                return 200, [("Content-Type", "text/html")], ROOM_PAGE.encode()
            # A realm with markup: the question shows it as text.
            # Its refusal page says it was shown.
            return 401, [("WWW-Authenticate", 'Basic realm="<b>Team</b> room"'),
                         ("Content-Type", "text/html")], REFUSED_PAGE.encode()
        self.service.set_route("/", protected)

    def question(self, program):
        question = self.windows.wait_visible(title=SITE_QUESTION, pid=program.pid)
        self.windows.activate(question)
        wait_until(lambda: self.windows.active() == question, message="the question's focus")
        return question

    def test_the_site_is_asked_about_and_the_page_loads_with_the_credential(self):
        program = self.start()
        self.question(program)
        self.desktop.run("xdotool", "type", "--delay", "20", USER)
        self.desktop.run("xdotool", "key", "--clearmodifiers", "Tab")
        self.desktop.run("xdotool", "type", "--delay", "20", PASSWORD)
        self.desktop.run("xdotool", "key", "--clearmodifiers", "Return")
        request = self.service.wait_for("/", where=lambda r: "authorization" in r.headers)
        self.assertTrue(request.headers["authorization"].startswith("Basic "))
        self.assertIn(f"{SERVICE_BASE} asks for a sign-in; asking the user", program.stderr())
        self.assertEqual(program.stderr().count("asking the user"), 1, program.stderr())

    def test_cancel_shows_the_sites_refusal_once(self):
        program = self.start()
        question = self.question(program)
        self.desktop.run("xdotool", "key", "--clearmodifiers", "Escape")
        wait_until(lambda: not self.windows.is_viewable(question),
                   message="the question to go away")
        # The site's refusal page ran: the refused load has ended.
        self.service.wait_report("refused")
        self.assertEqual(len(self.service.received("/")), 1, self.service.received())
        self.assertEqual(program.stderr().count("asking the user"), 1, program.stderr())
        self.assertFalse(self.windows.find(SITE_QUESTION, pid=program.pid))


if __name__ == "__main__":
    main()
