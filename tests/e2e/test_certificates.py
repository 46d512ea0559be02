#!/usr/bin/env python3
"""Certificates on a company network: a service certificate the user's trust does not cover,
and a service that asks for the user's own certificate.

The https service is a real TLS server on the name meet.test, with certificates of a test
authority; trust and the user's certificate live in the test HOME's NSS database, put there
with certutil and pk12util. The service's page of the program's own origin sends the window
there.
"""

import harness
from harness import EndToEndTest, wait_until
import tls_service
from tls_service import CA_NAME, HOST, TestAuthority, TlsService

CERTIFICATE_PAGE = ("[certificate] showing the certificate page for {host}: its certificate "
                    "was issued by an authority this computer does not trust; issued by "
                    f"{CA_NAME}")


class CertificateTest(EndToEndTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.authority = TestAuthority()
        cls.tls = TlsService(cls.authority)

    @classmethod
    def tearDownClass(cls):
        cls.tls.close()
        cls.authority.remove()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.tls.reset()

    def start_towards(self, path, home=None):
        """Starts the program; the service's page sends it to `path` of the https service."""
        self.service.set_page("/", f"""<!doctype html><title>Fake meeting</title><script>
location.replace("{self.tls.base}{path}");</script>""")
        program = self.start(home=home,
                             extra_env={"QTWEBENGINE_CHROMIUM_FLAGS": tls_service.ENGINE_FLAGS})
        window = self.windows.wait_visible(pid=program.pid)
        return program, window

    def press(self, window, key):
        self.windows.activate(window)
        wait_until(lambda: self.windows.active() == window, timeout=10,
                   message="the window to take the focus")
        self.desktop.run("xdotool", "key", "--clearmodifiers", key)

    def test_an_untrusted_certificate_shows_our_page(self):
        program, window = self.start_towards("/room")
        line = CERTIFICATE_PAGE.format(host=f"{HOST}:{self.tls.port}")
        shown = f"[certificate] the certificate page is shown; its Retry loads {HOST}:{self.tls.port}"
        wait_until(lambda: shown in program.stderr(), message="the certificate page")
        self.assertIn(line, program.stderr())
        # Nothing got through: the service saw a refused handshake, never a request.
        self.assertEqual(self.tls.received(), [])
        # Retry (focused) tries the same address again, which fails the same way.
        self.press(window, "Return")
        try:
            wait_until(lambda: program.stderr().count(shown) == 2,
                       message="the certificate page after Retry")
        except AssertionError as error:
            raise AssertionError(f"{error}; the program said:\n{program.stderr()}") from None
        self.assertEqual(program.stderr().count(line), 2)
        self.assertEqual(self.tls.received(), [])

    def test_a_service_that_asks_for_the_users_certificate(self):
        # The user's certificate and the authority are in the NSS database, as a company's
        # set-up leaves them; the dialog lists it. Enter sends it, Escape sends none.
        for key, sent in (("Return", tls_service.USER_NAME), ("Escape", None)):
            with self.subTest(key=key):
                home = harness.Home()
                self.addCleanup(home.remove)
                tls_service.trust_authority(home, self.authority)
                tls_service.add_user_certificate(home, self.authority)
                path = f"/room/{key}"
                program, window = self.start_towards(path, home=home)
                asked = (f"[certificate] {HOST}:{self.tls.port} asks for a certificate; "
                         f"offering 1: {tls_service.USER_NAME} (issued by {CA_NAME}, expires ")
                wait_until(lambda: asked in program.stderr(), message="the question")
                dialog = self.windows.wait_visible(title="Select a certificate",
                                                   pid=program.pid)
                self.press(dialog, key)
                self.assertEqual(self.tls.wait_for(path), [(path, sent)])
                self.windows.wait_hidden(dialog)
                program.stop()

    def test_the_question_goes_with_its_page(self):
        # A picture of the service page asks; the page goes elsewhere (when the test says so)
        # before the user answers: the dialog goes, sending none, and the next page is loaded.
        tls_service.trust_authority(self.home, self.authority)
        tls_service.add_user_certificate(self.home, self.authority)
        self.service.set_page("/", f"""<!doctype html><title>Fake meeting</title>
<img src="{self.tls.base}/picture"><script>
(function poll() {{
  fetch("/go").then(r => r.text()).then(t => {{
    if (t === "go") location.replace("/elsewhere"); else setTimeout(poll, 50);
  }});
}})();</script>""")
        self.service.set_route("/go", (200, [("Content-Type", "text/plain")], b"wait"))
        program = self.start(extra_env={"QTWEBENGINE_CHROMIUM_FLAGS": tls_service.ENGINE_FLAGS})
        dialog = self.windows.wait_visible(title="Select a certificate", pid=program.pid)
        self.service.set_route("/go", (200, [("Content-Type", "text/plain")], b"go"))
        self.service.wait_for("/elsewhere")
        self.windows.wait_hidden(dialog)
        gone = ("[certificate] the page that asked has gone; sending no certificate to "
                f"{HOST}:{self.tls.port}")
        wait_until(lambda: gone in program.stderr(), message="the question's end")
        self.assertNotIn("[certificate] sending Test User", program.stderr())


if __name__ == "__main__":
    harness.main()
