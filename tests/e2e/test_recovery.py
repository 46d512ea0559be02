#!/usr/bin/env python3
"""Recovery of a failed load, and the reload keys.

A service that is down at start is loaded by itself once it comes up, with no extra history
entry; at once when the system's network manager reports the network back, and with the window
answering while that manager has stopped answering. A service behind a certificate that is
refused is never shown and not tried in a loop; an error status is the service's own page and
is not tried again. Ctrl+R and F5 reload.
"""

import json
import pathlib
import socket
import ssl
import subprocess
import sys
import tempfile
import threading

import harness
from harness import SERVICE_PORT, EndToEndTest, wait_until

# Reports how the document came to be: the history's length and the navigation's kind.
LANDING = """<!doctype html><title>Fake meeting</title><h1>Fake meeting</h1><script>
%s
report("landed", {history: history.length,
                  kind: performance.getEntriesByType("navigation")[0].type});
</script>""" % harness.REPORT_JS

# An error status with a page: it reports, then reports again once the first retry, were there
# one, would have replaced it.
UNAVAILABLE = """<!doctype html><title>Maintenance</title><h1>Back soon</h1><script>
%s
report("unavailable", "shown");
setTimeout(function () { report("unavailable", "still shown"); }, 5000);
</script>""" % harness.REPORT_JS

RETRY_LINE = f"[load] http://127.0.0.1:{SERVICE_PORT} could not be reached ("
HERE = pathlib.Path(__file__).resolve().parent

# A system bus of the test's own, which anyone may use and on which any name may be owned.
SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class FakeNetworkManager:
    """A private system bus (its address in `address`) on which network_manager.py owns the
    network manager's name: one that never answers, or with `answer` one that does and can be
    taken online. Its events are in `events`."""

    def __init__(self, answer=False):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="solvarinde-system-bus-"))
        config = self.folder / "system.conf"
        config.write_text(SYSTEM_BUS_CONFIG % self.folder)
        self.bus = subprocess.Popen(
            ["dbus-daemon", f"--config-file={config}", "--nofork", "--nosyslog",
             "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.bus.stdout.readline().strip()
        if not self.address:
            raise RuntimeError("the system bus did not start")
        self.manager = subprocess.Popen(
            [sys.executable, str(HERE / "network_manager.py"), self.address,
             *(["--answer"] if answer else [])],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.events = harness.EventLog("the network manager", self.manager.stdout)
        self.wait("ready")

    def go(self, state):
        """Takes the manager "online" or "offline", and waits until it has said so."""
        after = len(self.events.seen)
        self.manager.stdin.write(state + "\n")
        self.manager.stdin.flush()
        self.wait("state", after=after)

    def wait(self, kind, timeout=30, after=0):
        """The first event of `kind` from the `after`-th event seen on."""
        return self.events.wait(kind, timeout=timeout, after=after)

    def close(self):
        for process in (self.manager, self.bus):
            process.terminate()
            process.wait(timeout=10)
        self.events.join()
        for process in (self.manager, self.bus):
            process.stdout.close()
        self.manager.stdin.close()
        subprocess.run(["rm", "-rf", str(self.folder)], check=False)


class TlsListener:
    """A listener with a self-signed certificate, made here, that counts the connections made
    to it and finishes the TLS handshake when a client still wants it."""

    def __init__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="solvarinde-tls-"))
        key, certificate = self.folder / "key.pem", self.folder / "certificate.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", str(key), "-out", str(certificate)],
                       check=True, capture_output=True)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(certificate, key)
        self.server = socket.create_server(("127.0.0.1", 0))
        self.port = self.server.getsockname()[1]
        self.connections = 0
        self.served = 0
        self.lock = threading.Lock()
        self.running = True
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while self.running:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            with self.lock:
                self.connections += 1
            threading.Thread(target=self._handshake, args=(client,), daemon=True).start()

    def _handshake(self, client):
        client.settimeout(10)
        try:
            with self.context.wrap_socket(client, server_side=True) as tls:
                if tls.recv(4096):
                    with self.lock:
                        self.served += 1
                tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
        except (OSError, ssl.SSLError):
            pass  # the client refused our certificate
        finally:
            client.close()

    def count(self):
        with self.lock:
            return self.connections

    def close(self):
        self.running = False
        self.server.close()
        subprocess.run(["rm", "-rf", str(self.folder)], check=False)


class ServiceDownAtStartTest(EndToEndTest):

    def assert_loads_once_the_service_is_up(self, program):
        """Starts the service the class began without: the window's retry loads its page, in
        place of the error page (one history entry)."""
        service = harness.FakeService()
        type(self).service = service
        service.set_page("/", LANDING)
        landed = json.loads(service.wait_report("landed", timeout=60))
        self.assertEqual(landed["history"], 1)
        self.assertTrue(program.alive())

    def test_the_service_page_loads_by_itself_once_the_service_is_up(self):
        self.service.close()
        program = self.start()
        window = self.windows.wait_visible(pid=program.pid)
        # The engine's error page is shown, and a retry is due.
        wait_until(lambda: RETRY_LINE in program.stderr(), timeout=30,
                   message="the line of the failed load")

        self.assert_loads_once_the_service_is_up(program)
        self.assertTrue(self.windows.is_viewable(window))

    def test_a_network_manager_that_never_answers_leaves_the_window_answering(self):
        manager = FakeNetworkManager()
        self.addCleanup(manager.close)
        self.service.close()
        program = self.start(extra_env={"DBUS_SYSTEM_BUS_ADDRESS": manager.address})
        self.windows.wait_visible(pid=program.pid)
        wait_until(lambda: RETRY_LINE in program.stderr(), timeout=30,
                   message="the line of the failed load")
        # The program has asked the network manager, which hangs from here on; a bus call of
        # the program's own waits for 25 s.
        manager.wait("call")
        # A later launch is handed over by the window's thread, and ends once that has answered.
        try:
            later, status = self.launch_later(timeout=15)
        except subprocess.TimeoutExpired:
            self.fail("the window's thread did not answer a later launch")
        self.assertEqual(status, 0)
        self.assertEqual(later.stderr(), "")

        self.assert_loads_once_the_service_is_up(program)


    def test_a_network_manager_that_answers_is_followed(self):
        manager = FakeNetworkManager(answer=True)
        self.addCleanup(manager.close)
        self.service.close()
        program = self.start(extra_env={"DBUS_SYSTEM_BUS_ADDRESS": manager.address})
        self.windows.wait_visible(pid=program.pid)
        wait_until(lambda: "trying again in 16 s" in program.stderr(), timeout=60,
                   message="the fourth failed load")

        service = harness.FakeService()
        type(self).service = service
        service.set_page("/", LANDING)
        manager.go("online")
        # The next timed attempt is 16 s away: the page comes well before it, on the manager's
        # word that the network is back.
        landed = json.loads(service.wait_report("landed", timeout=10))
        self.assertEqual(landed["history"], 1)


class RecoveryTest(EndToEndTest):

    def test_a_refused_certificate_is_never_shown_nor_tried_in_a_loop(self):
        listener = TlsListener()
        self.addCleanup(listener.close)
        target = f"https://127.0.0.1:{listener.port}/"
        self.service.set_route("/", lambda request: (302, [("Location", target)], b""))
        program = self.start()
        self.windows.wait_visible(pid=program.pid)
        wait_until(lambda: listener.count() >= 1, timeout=30, message="a connection")
        # The failed load's handler says what it decided, a retry or none, in one line.
        refused = wait_until(lambda: [line for line in program.stderr().splitlines()
                                      if line.startswith("[load] ")],
                             timeout=30, message="the failed load's line")
        self.assertEqual(len(refused), 1, refused)
        self.assertRegex(refused[0], rf"^\[load\] https://127\.0\.0\.1:{listener.port} was not "
                         r"loaded: its certificate was refused \(.+\); not trying again$")
        self.assertEqual(listener.served, 0)
        self.assertTrue(program.alive())

    def test_an_error_status_is_the_service_page_and_not_tried_again(self):
        self.service.set_page("/", UNAVAILABLE, status=503)
        program = self.start()
        self.windows.wait_visible(pid=program.pid)
        self.assertEqual(self.service.wait_report("unavailable"), "shown")
        # The same document is still there after the first retry would have come.
        wait_until(lambda: "still shown" in self.service.reports("unavailable"), timeout=20,
                   message="the page's later report")
        self.assertEqual(self.service.reports("unavailable"), ["shown", "still shown"])
        self.assertNotIn("[load]", program.stderr())

    def test_reload_keys(self):
        self.service.set_page("/", LANDING)
        program, window = self.start_and_wait()
        self.service.wait_report("landed")
        for count, key in enumerate(["ctrl+r", "F5"], start=2):
            with self.subTest(key=key):
                self.windows.activate(window)
                wait_until(lambda: self.windows.active() == window, timeout=10,
                           message="the window to take the focus")
                self.desktop.run("xdotool", "key", "--clearmodifiers", key)
                wait_until(lambda: len(self.service.reports("landed")) >= count, timeout=20,
                           message=f"the page reloaded by {key}")
                self.assertIn('"kind":"reload"', self.service.reports("landed")[-1])
        self.assertEqual(len(self.service.reports("landed")), 3)


if __name__ == "__main__":
    harness.main()
