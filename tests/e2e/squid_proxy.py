"""Debian's squid as a company's proxy that asks for a sign-in (Basic, basic_ncsa_auth), on a
loopback port of its own, unprivileged, with its own configuration, cache and logs. It resolves
names from its own hosts file: every name it is given goes to 127.0.0.1."""

import os
import pathlib
import shutil
import socket
import subprocess
import tempfile

from harness import as_user, wait_until

SQUID = "/usr/sbin/squid"
NCSA = "/usr/lib/squid/basic_ncsa_auth"
# squid refuses to run as root without dropping to its own user; the tests' unprivileged one.
UID = 65534

CONFIG = """http_port 127.0.0.1:{port}
pid_filename {folder}/squid.pid
cache_log {folder}/cache.log
access_log stdio:{folder}/access.log squid
cache deny all
cache_mem 8 MB
coredump_dir {folder}
hosts_file {folder}/hosts
dns_nameservers 127.0.0.1
netdb_filename none
pinger_enable off
shutdown_lifetime 0 seconds
max_filedescriptors 1024
auth_param basic program {ncsa} {folder}/passwd
auth_param basic realm {realm}
auth_param basic children 2
acl signed_in proxy_auth REQUIRED
http_access allow signed_in
http_access deny all
"""


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Squid:
    def __init__(self, users, names, realm="Company proxy"):
        """`users` maps user names to passwords; `names` are the hosts it resolves."""
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="solvarinde-squid-"))
        self.port = free_port()
        passwd = self.folder / "passwd"
        for index, (user, password) in enumerate(users.items()):
            subprocess.run(["htpasswd", "-b", "-m", *(["-c"] if index == 0 else []), str(passwd),
                            user, password], check=True, capture_output=True)
        (self.folder / "hosts").write_text("".join(f"127.0.0.1 {name}\n" for name in names))
        (self.folder / "squid.conf").write_text(CONFIG.format(
            port=self.port, folder=self.folder, ncsa=NCSA, realm=realm))
        prefix = ()
        if os.getuid() == 0:
            for path in [self.folder, *self.folder.iterdir()]:
                os.chown(path, UID, UID)
            prefix = as_user(UID)
        self.process = subprocess.Popen(
            [*prefix, SQUID, "-N", "-f", str(self.folder / "squid.conf")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._listening, timeout=30, message="squid to listen")
        self.url = f"http://127.0.0.1:{self.port}"

    def _listening(self):
        if self.process.poll() is not None:
            raise RuntimeError("squid ended: " + self.cache_log())
        return "Accepting HTTP Socket connections" in self.cache_log()

    def cache_log(self):
        path = self.folder / "cache.log"
        return path.read_text(errors="replace") if path.exists() else ""

    def access_log(self):
        """Squid's access log, one list of fields a request: [time, elapsed, client,
        code/status, bytes, method, URL, user, hierarchy, type]."""
        path = self.folder / "access.log"
        text = path.read_text(errors="replace") if path.exists() else ""
        return [line.split() for line in text.splitlines() if line.strip()]

    def refusals(self):
        """How many requests squid answered with 407."""
        return sum(1 for fields in self.access_log() if fields[3].endswith("/407"))

    def served(self, user, path):
        """The requests for `path` squid passed on for `user`."""
        return [fields for fields in self.access_log()
                if fields[7] == user and fields[6].endswith(path) and
                not fields[3].endswith("/407")]

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
