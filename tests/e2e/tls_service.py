"""A test certificate authority and an https service on a name, for the certificate tests.

The engine never proxies or resolves loopback names by itself: the service is reached as
`meet.test`, which the engine maps to 127.0.0.1 by its host resolver rules (`ENGINE_FLAGS`).
The authority is trusted only where a test adds it to its HOME's NSS database, with Debian's
`certutil` (and `pk12util` for a user's certificate and key), as a user or an administrator
does.
"""

import http.server
import pathlib
import shutil
import socketserver
import ssl
import subprocess
import tempfile
import threading

HOST = "meet.test"
ENGINE_FLAGS = f'--host-resolver-rules="MAP {HOST} 127.0.0.1"'
CA_NAME = "Solvarinde Test CA"
USER_NAME = "Test User"


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs)


class TestAuthority:
    """A certificate authority with a server certificate for HOST and a user's certificate."""

    def __init__(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="solvarinde-pki-"))
        self.ca = self.folder / "ca.pem"
        self.ca_key = self.folder / "ca.key"
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
            "-subj", f"/O=Solvarinde Tests/CN={CA_NAME}", "-keyout", str(self.ca_key),
            "-out", str(self.ca), "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        self.server_cert, self.server_key = self._issue(
            "server", f"/CN={HOST}",
            [f"subjectAltName=DNS:{HOST}", "extendedKeyUsage=serverAuth"])
        self.user_cert, self.user_key = self._issue(
            "user", f"/O=Solvarinde Tests/CN={USER_NAME}", ["extendedKeyUsage=clientAuth"])
        self.user_p12 = self.folder / "user.p12"
        run("openssl", "pkcs12", "-export", "-in", str(self.user_cert), "-inkey",
            str(self.user_key), "-name", USER_NAME, "-passout", "pass:", "-out",
            str(self.user_p12))

    def _issue(self, name, subject, extensions):
        key, request, cert = (self.folder / f"{name}.{ext}" for ext in ("key", "csr", "pem"))
        run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", subject,
            "-keyout", str(key), "-out", str(request))
        ext_file = self.folder / f"{name}.ext"
        ext_file.write_text("\n".join(extensions) + "\n")
        run("openssl", "x509", "-req", "-in", str(request), "-CA", str(self.ca), "-CAkey",
            str(self.ca_key), "-CAcreateserial", "-days", "30", "-extfile", str(ext_file),
            "-out", str(cert))
        return cert, key

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def nss_database(home):
    """The NSS database of `home` (a harness.Home), made empty if it is not there yet."""
    database = home.path / ".pki" / "nssdb"
    if not (database / "cert9.db").exists():
        database.mkdir(parents=True, exist_ok=True)
        run("certutil", "-N", "-d", f"sql:{database}", "--empty-password")
    return f"sql:{database}"


def trust_authority(home, authority):
    """Adds the authority to `home`'s NSS database as a user does (README's command)."""
    run("certutil", "-d", nss_database(home), "-A", "-t", "C,,", "-n", CA_NAME, "-i",
        str(authority.ca))


def add_user_certificate(home, authority):
    """Imports the user's certificate and key into `home`'s NSS database."""
    run("pk12util", "-d", nss_database(home), "-i", str(authority.user_p12), "-W", "")


class TlsService:
    """An https service for HOST on loopback. It asks every client for a certificate of the
    authority and lets one without it in (as a service that tells who may sign in); each
    request is recorded with the common name of the certificate that came, or None. The test
    pages are set by path."""

    def __init__(self, authority):
        self.requests = []
        self.pages = {}
        self.changed = threading.Condition()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(authority.server_cert, authority.server_key)
        context.load_verify_locations(cafile=str(authority.ca))
        context.verify_mode = ssl.CERT_OPTIONAL
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                peer = self.connection.getpeercert()
                name = None
                if peer:
                    for rdn in peer.get("subject", ()):
                        for key, value in rdn:
                            if key == "commonName":
                                name = value
                path = self.path.split("?")[0]
                with service.changed:
                    service.requests.append((path, name))
                    service.changed.notify_all()
                body = service.pages.get(path, "<!doctype html><title>Meet</title>").encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

            def get_request(self):
                sock, address = self.socket.accept()
                # The handshake in the handler's thread: a client that refuses ours fails
                # there, not in the loop that accepts.
                return context.wrap_socket(sock, server_side=True,
                                           do_handshake_on_connect=False), address

            def handle_error(self, request, client_address):
                pass  # refused handshakes are what the tests make

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.base = f"https://{HOST}:{self.port}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def reset(self):
        with self.changed:
            self.requests.clear()

    def received(self, path=None):
        with self.changed:
            return [r for r in self.requests if path is None or r[0] == path]

    def wait_for(self, path, timeout=30.0):
        with self.changed:
            if not self.changed.wait_for(lambda: self.received(path), timeout=timeout):
                raise AssertionError(f"no request for {path} at {self.base}")
            return self.received(path)

    def close(self):
        self.server.shutdown()
        self.server.server_close()
