#!/usr/bin/env python3
"""GNOME's proxy settings, which the engine does not read by itself, are honoured.

The settings are written with gsettings through dconf on the test's session bus (dconf-service
of the test HOME), as GNOME's settings panel writes them; the program starts on a GNOME desktop.
The proxy is a fake forward proxy that records what it is asked. The engine never proxies a
loopback address, so the pages it must reach through the proxy are on names (meet.test,
direct.test), which the engine maps to 127.0.0.1 when it connects directly, and the proxy by
itself.
"""

import subprocess

import harness
from harness import TwoServicesTest, wait_until
from fake_proxy import FakeProxy

NAMES = {"meet.test": "127.0.0.1", "direct.test": "127.0.0.1"}
ENGINE_FLAGS = '--host-resolver-rules="MAP *.test 127.0.0.1"'
PROXY_VARIABLES = ("http_proxy", "https_proxy", "all_proxy", "auto_proxy", "no_proxy",
                   "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY", "SOCKS_SERVER")
IGNORED = "['localhost', '127.0.0.0/8', '::1', 'direct.test']"


class SystemProxyTest(TwoServicesTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.proxy = FakeProxy(NAMES)

    @classmethod
    def tearDownClass(cls):
        cls.proxy.close()
        super().tearDownClass()

    def name_owned(self):
        answer = self.desktop.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                  "--object-path", "/", "--method",
                                  "org.freedesktop.DBus.NameHasOwner", "ca.desrt.dconf",
                                  check=False)
        return "true" in answer.stdout

    def settings_service(self, home):
        """dconf's service for `home` on the test bus, as a GNOME session runs it."""
        env = dict(self.desktop.env, **home.env, PATH="/usr/bin:/bin")
        service = subprocess.Popen(["/usr/libexec/dconf-service"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def end():
            if service.poll() is None:
                service.terminate()
                service.wait(timeout=10)
        self.addCleanup(end)

        wait_until(self.name_owned, message="dconf's service on the bus")
        return env, end

    def write_settings(self, home, settings):
        env, end = self.settings_service(home)
        for schema, key, value in settings:
            subprocess.run(["gsettings", "set", schema, key, value], env=env, check=True)
        # What a later reader of the user's database gets.
        for schema, key, value in settings:
            read = subprocess.run(["gsettings", "get", schema, key], env=env, check=True,
                                  capture_output=True, text=True).stdout.strip()
            self.assertIn(value.strip("'"), read)
        # Each HOME its own service: the next one takes the bus name.
        end()
        wait_until(lambda: not self.name_owned(), message="dconf's service to leave the bus")

    def test_gnome_settings(self):
        base = f"http://meet.test:{self.other.server.server_address[1]}"
        direct = f"http://direct.test:{self.other.server.server_address[1]}"
        pac = (f'function FindProxyForURL(url, host) {{ if (host == "meet.test") '
               f'return "PROXY 127.0.0.1:{self.proxy.port}"; return "DIRECT"; }}')
        cases = [
            ("manual: the http proxy, an ignored host direct", [
                ("org.gnome.system.proxy", "mode", "manual"),
                ("org.gnome.system.proxy.http", "host", "127.0.0.1"),
                ("org.gnome.system.proxy.http", "port", str(self.proxy.port)),
                ("org.gnome.system.proxy", "ignore-hosts", IGNORED),
            ], f"--proxy-server=127.0.0.1:{self.proxy.port} --proxy-bypass-list="
               "localhost;127.0.0.0/8;::1;direct.test"),
            ("automatic: the PAC file's proxy, DIRECT where it says so", [
                ("org.gnome.system.proxy", "mode", "auto"),
                ("org.gnome.system.proxy", "autoconfig-url", f"{harness.SERVICE_BASE}/proxy.pac"),
            ], f"--proxy-pac-url={harness.SERVICE_BASE}/proxy.pac"),
        ]
        self.service.set_route("/proxy.pac", (
            200, [("Content-Type", "application/x-ns-proxy-autoconfig")], pac.encode()))
        self.service.set_page("/", f"""<!doctype html><title>Fake meeting</title><script>
location.replace("{base}/landing");</script>""")
        self.other.set_page("/landing", f"""<!doctype html><title>Meeting</title><script>
location.replace("{direct}/direct");</script>""")
        self.other.set_page("/direct", "<!doctype html><title>Meeting</title>")
        for name, settings, switches in cases:
            with self.subTest(case=name):
                self.proxy.reset()
                self.other.reset()
                home = harness.Home()
                self.addCleanup(home.remove)
                self.write_settings(home, settings)
                env = {name: None for name in PROXY_VARIABLES}
                env.update(QTWEBENGINE_CHROMIUM_FLAGS=ENGINE_FLAGS, XDG_CURRENT_DESKTOP="GNOME")
                program = self.start(home=home, extra_env=env)
                # The second page comes last: after it, the proxy has seen all it will.
                self.other.wait_for("/direct")
                landing = self.other.received("/landing")
                self.assertEqual([r.headers.get("via") for r in landing], ["1.1 fake-proxy"])
                self.assertIn(("GET", f"{base}/landing"), self.proxy.seen())
                self.assertEqual([r for r in self.proxy.seen() if "direct.test" in r[1]], [])
                self.assertEqual(self.other.received("/direct")[0].headers.get("via"), None)
                self.assertIn(f"[proxy] GNOME's proxy settings ({settings[0][2]}): {switches}",
                              program.stderr())
                program.stop()


if __name__ == "__main__":
    harness.main()
