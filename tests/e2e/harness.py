"""End-to-end test harness: a private desktop, a fake meeting service and the real program.

Each test module gets its own X server (Xvfb), window manager (openbox) and D-Bus session bus;
each test its own HOME and XDG folders. Everything started here is ended here.

Environment:
  SOLVARINDE_MEET_BIN  the program under test (set by ctest)
  E2E_SERVICE_PORT     the loopback port the program was built for (default 18765)
  SOLVARINDE_QT_VERSION  the Qt version the program was built with (set by ctest)
  E2E_DESKTOP          "wayland" for a headless sway as an unprivileged user instead of Xvfb and
                       openbox (needs root); the program then runs natively as that user
"""

import io
import json
import os
import pathlib
import re
import shutil
import signal
import stat
import sys
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2]))
from demo.service import DemoService, Page  # noqa: E402

PROGRAM = os.environ.get("SOLVARINDE_MEET_BIN", "")
SERVICE_PORT = int(os.environ.get("E2E_SERVICE_PORT", "18765"))
# (major, minor) of the Qt the program was built with.
QT_VERSION = tuple(int(part) for part in os.environ.get("SOLVARINDE_QT_VERSION", "0.0").split(".")[:2])
SERVICE_BASE = f"http://127.0.0.1:{SERVICE_PORT}"
USER_AGENT = ("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 "
              "(KHTML, like Gecko) Version/17.0 Safari/605.1.15 SolvarindeMeetDesktop/0.5.7")
WINDOW_TITLE = "Solvarinde Meet"
DESKTOP_KIND = os.environ.get("E2E_DESKTOP", "x11")
# The unprivileged user of the Wayland desktop: sway refuses to run as root.
WAYLAND_UID = 65534


def wait_until(predicate, timeout=20.0, interval=0.05, message="condition"):
    """Polls `predicate` until it returns a truthy value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {message}")
        time.sleep(interval)


class EventLog:
    """The events a fake desktop service writes, one JSON object a line, read from `stream` as
    they come. `wait` looks through every event read so far and then waits for more, against
    one deadline however many other events arrive meanwhile."""

    def __init__(self, name, stream):
        self.name = name
        self._events = []
        self._ended = False
        self._arrived = threading.Condition()
        self._reader = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._reader.start()

    def _read(self, stream):
        for line in stream:
            event = json.loads(line)
            with self._arrived:
                self._events.append(event)
                self._arrived.notify_all()
        with self._arrived:
            self._ended = True
            self._arrived.notify_all()

    @property
    def seen(self):
        """Every event read so far."""
        with self._arrived:
            return list(self._events)

    def of(self, kind):
        return [event for event in self.seen if event["event"] == kind]

    def wait(self, kind, where=lambda event: True, timeout=30, after=0):
        """The first event of `kind` that satisfies `where`, from the `after`-th event read on."""
        deadline = time.monotonic() + timeout
        with self._arrived:
            looked = after
            while True:
                for event in self._events[looked:]:
                    if event["event"] == kind and where(event):
                        return event
                looked = max(looked, len(self._events))
                if self._ended:
                    raise AssertionError(f"{self.name} ended before {kind!r} "
                                         f"(seen: {self._events})")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"{self.name} saw no {kind!r} within {timeout}s "
                                         f"(seen: {self._events})")
                self._arrived.wait(left)

    def join(self, timeout=10):
        """Waits until the stream has ended, as it does once its writer has gone."""
        self._reader.join(timeout)


# --- the private desktop ------------------------------------------------------------------


class Desktop:
    """Xvfb + openbox + a private D-Bus session bus."""

    kind = "x11"
    # What the program under test is started through, and the variables it must not inherit.
    command_prefix = ()
    unset = ()

    def __init__(self, window_manager=True):
        self.processes = []
        self.env = {}
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="solvarinde-desktop-"))
        self._start_x()
        if window_manager:
            self._start_window_manager()
        self._start_bus()

    def _start_x(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(xvfb)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"

    def _start_window_manager(self):
        env = dict(os.environ, **self.env)
        openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(openbox)

        def managed():
            result = subprocess.run(["wmctrl", "-m"], env=env, capture_output=True, text=True)
            return result.returncode == 0 and "Name:" in result.stdout
        wait_until(managed, timeout=10, message="the window manager")

    def _start_bus(self):
        # The session's own rules, and a folder of services the bus starts on demand, as a
        # session's bus starts a desktop's notification service at its first call.
        self.service_dir = self.folder / "services"
        self.service_dir.mkdir()
        config = self.folder / "session.conf"
        config.write_text(SESSION_BUS_CONFIG % self.service_dir)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(self.processes,
                                                         f"--config-file={config}")

    def run(self, *command, check=True):
        env = dict(os.environ, **self.env)
        return subprocess.run(command, env=env, capture_output=True, text=True, check=check)

    def close(self):
        self.end_processes()
        shutil.rmtree(self.folder, ignore_errors=True)

    def end_processes(self):
        """Ends what the desktop started, last first."""
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            if process.stdout is not None:
                process.stdout.close()
        self.processes.clear()

    def give_home(self, home):
        """Makes `home` the program's own, as it is on this desktop."""


SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <servicedir>%s</servicedir>
</busconfig>
"""


def start_bus(processes, config, prefix=()):
    """Starts a private dbus-daemon with `config` (an option naming its configuration), adds it
    to `processes` and returns its address."""
    bus = subprocess.Popen(
        [*prefix, "dbus-daemon", config, "--nofork", "--nosyslog", "--print-address=1"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    processes.append(bus)
    address = bus.stdout.readline().strip()
    if not address:
        raise RuntimeError("dbus-daemon did not start")
    return address


def as_user(uid=WAYLAND_UID):
    """The command prefix that runs a program as `uid`, with no supplementary groups."""
    return ("setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups")


# The session bus of the Wayland desktop: a session bus's rules, and the tests, which run as
# root, may connect to it too. Its only service folder is its own: the system's session
# configuration would start what is installed in /usr/share/dbus-1/services (the desktop's real
# portal among them) when a test's program asks for it.
WAYLAND_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%s</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="root"/>
  </policy>
</busconfig>
"""

# A valid token moves the focus, as on GNOME and KDE (sway's default only marks the window
# urgent); a window that maps takes no focus of its own, so only a token brings one forward.
SWAY_CONFIG = """xwayland disable
focus_on_window_activation focus
no_focus [title=".*"]
"""


class WaylandDesktop:
    """A headless sway and a private D-Bus session bus, both as an unprivileged user with its own
    XDG_RUNTIME_DIR. The program runs natively on Wayland as that user."""

    kind = "wayland"

    def __init__(self, window_manager=True):
        if os.geteuid() != 0:
            raise unittest.SkipTest("the Wayland desktop runs sway as another user: needs root")
        self.uid = WAYLAND_UID
        self.command_prefix = as_user(self.uid)
        self.unset = ("DISPLAY", "XAUTHORITY", "WAYLAND_SOCKET")
        self.processes = []
        self.base = pathlib.Path(tempfile.mkdtemp(prefix="solvarinde-wayland-"))
        self.base.chmod(0o755)
        self.runtime = self.base / "run"
        self.runtime.mkdir(mode=0o700)
        (self.base / "sway.config").write_text(SWAY_CONFIG)
        # The bus's service folder: tests put the services it may start there.
        self.services = self.base / "services"
        self.services.mkdir()
        (self.base / "bus.config").write_text(WAYLAND_BUS_CONFIG % self.services)
        for path in (self.base, self.runtime, self.services):
            os.chown(path, self.uid, self.uid)
        # The program runs as that user: a build in a folder the user cannot reach (a checkout
        # under /root, say) is run from a copy. It carries all it needs compiled in.
        program = pathlib.Path(PROGRAM).resolve()
        self.program = str(program)
        if any(not os.stat(path).st_mode & stat.S_IXOTH for path in (program, *program.parents)):
            self.program = str(self.base / program.name)
            shutil.copy2(program, self.program)
            os.chmod(self.program, 0o755)
        self.env = {}
        try:
            self._start_sway()
            self._start_bus()
        except BaseException:
            self.close()
            raise

    def _start_sway(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.base),
               "XDG_RUNTIME_DIR": str(self.runtime), "WLR_BACKENDS": "headless",
               "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1",
               "WLR_HEADLESS_OUTPUTS": "1"}
        self.sway_log = open(self.base / "sway.log", "wb")
        sway = subprocess.Popen([*self.command_prefix, "sway", "-c", str(self.base / "sway.config")],
                                env=env, stdin=subprocess.DEVNULL, stdout=self.sway_log,
                                stderr=subprocess.STDOUT)
        self.processes.append(sway)

        def sockets():
            if sway.poll() is not None:
                raise RuntimeError("sway ended: " + (self.base / "sway.log").read_text())
            ipc = list(self.runtime.glob("sway-ipc.*.sock"))
            display = [p for p in self.runtime.glob("wayland-*") if p.suffix != ".lock"]
            return (ipc[0], display[0]) if ipc and display else None
        ipc, display = wait_until(sockets, timeout=15, message="sway's sockets")
        # An absolute WAYLAND_DISPLAY: each test's program keeps its own XDG_RUNTIME_DIR.
        self.env.update({"SWAYSOCK": str(ipc), "WAYLAND_DISPLAY": str(display),
                         "XDG_SESSION_TYPE": "wayland", "QT_QPA_PLATFORM": "wayland"})
        wait_until(lambda: self.run("swaymsg", "-t", "get_version", check=False).returncode == 0,
                   timeout=15, message="sway to answer")

    def _start_bus(self):
        self.env["DBUS_SESSION_BUS_ADDRESS"] = start_bus(
            self.processes, f"--config-file={self.base / 'bus.config'}",
            prefix=self.command_prefix)

    def run(self, *command, check=True):
        env = dict(os.environ, **self.env)
        for name in self.unset:
            env.pop(name, None)
        return subprocess.run(command, env=env, capture_output=True, text=True, check=check)

    def give_home(self, home):
        for folder, _, files in os.walk(home.path):
            os.chown(folder, self.uid, self.uid)
            for name in files:
                os.chown(os.path.join(folder, name), self.uid, self.uid)

    def close(self):
        Desktop.end_processes(self)
        if getattr(self, "sway_log", None):
            self.sway_log.close()
        shutil.rmtree(self.base, ignore_errors=True)


def make_desktop(window_manager=True):
    """The desktop E2E_DESKTOP names."""
    if DESKTOP_KIND == "wayland":
        return WaylandDesktop(window_manager)
    return Desktop(window_manager)


# --- the fake meeting service -------------------------------------------------------------


class Request:
    def __init__(self, method, path, query, headers, body):
        self.method = method
        self.path = path
        self.query = query  # raw query text, or None
        self.headers = headers  # dict of lower-case names
        self.body = body
        self.arrived = time.monotonic()  # for benchmarks: when the service got it

    @property
    def params(self):
        return urllib.parse.parse_qs(self.query or "", keep_blank_values=True)

    def __repr__(self):
        return f"{self.method} {self.path}{'?' + self.query if self.query is not None else ''}"


class FakeService(DemoService):
    """The demo meeting service with test pages added: it records every request, and pages set
    by the test take precedence over the demo's own."""

    def __init__(self, port=SERVICE_PORT):
        self.requests = []
        self.routes = {}
        self.changed = threading.Condition()
        self.log_lines = io.StringIO()
        super().__init__(port=port, log=self.log_lines)
        self.set_page("/", "<!doctype html><title>Fake meeting</title><h1>Fake meeting</h1>")
        self.start()

    def extra_route(self, handler, path, query, body):
        request = Request(handler.command, path, query,
                          {k.lower(): v for k, v in handler.headers.items()}, body)
        with self.changed:
            self.requests.append(request)
            self.changed.notify_all()
        route = self.routes.get(path)
        if route is None:
            if path.startswith("/report"):
                return Page(b"", status=204, content_type="text/plain")
            return None  # the demo service's own pages
        status, headers, content = route(request) if callable(route) else route
        page = Page(content, status=status, content_type="")
        page.headers = list(headers)
        return page

    def use_demo_room(self):
        """Serves the demo's own meeting room at "/" instead of the plain test page."""
        self.routes.pop("/", None)

    def set_page(self, path, html, status=200, headers=()):
        self.routes[path] = (status, [("Content-Type", "text/html; charset=utf-8"), *headers],
                             html.encode())

    def set_route(self, path, handler):
        """`handler(request)` returns (status, headers, body bytes)."""
        self.routes[path] = handler

    def reset(self):
        with self.changed:
            self.requests.clear()

    def received(self, path=None, method="GET"):
        with self.changed:
            return [r for r in self.requests
                    if (path is None or r.path == path) and (method is None or r.method == method)]

    def wait_for(self, path, method="GET", timeout=20.0, where=lambda r: True):
        """Waits for a request to `path` that satisfies `where`, and returns it."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for request in self.requests:
                    if request.path == path and (method is None or request.method == method) \
                            and where(request):
                        return request
                left = deadline - time.monotonic()
                if left <= 0:
                    seen = ", ".join(repr(r) for r in self.requests[-10:])
                    raise AssertionError(f"no {method} {path} within {timeout}s (last: {seen})")
                self.changed.wait(left)

    def reports(self, name):
        """Values a test page sent as /report?name=...&value=..., decoded."""
        return [r.params.get("value", [""])[0] for r in self.received("/report", method=None)
                if r.params.get("name", [""])[0] == name]

    def wait_report(self, name, timeout=20.0):
        request = self.wait_for("/report", method=None, timeout=timeout,
                                where=lambda r: r.params.get("name", [""])[0] == name)
        return request.params.get("value", [""])[0]

    def log_text(self):
        """What the service wrote to its request log."""
        with self.lock:
            return self.log_lines.getvalue()


# A page function that sends a finding back to the fake service: report(name, value).
REPORT_JS = """
function report(name, value) {
  var text = typeof value === "string" ? value : JSON.stringify(value);
  return fetch("/report?name=" + encodeURIComponent(name) + "&value=" + encodeURIComponent(text),
               {method: "POST", keepalive: true}).catch(function () {});
}
"""


# --- the program --------------------------------------------------------------------------


class Home:
    """A private HOME with its XDG folders."""

    def __init__(self):
        self.path = pathlib.Path(tempfile.mkdtemp(prefix="solvarinde-home-"))
        self.runtime = self.path / "run"
        self.runtime.mkdir(mode=0o700)
        self.env = {
            "HOME": str(self.path),
            "XDG_CONFIG_HOME": str(self.path / ".config"),
            "XDG_DATA_HOME": str(self.path / ".local/share"),
            "XDG_CACHE_HOME": str(self.path / ".cache"),
            "XDG_STATE_HOME": str(self.path / ".local/state"),
            "XDG_RUNTIME_DIR": str(self.runtime),
        }

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def program_on_path(self, name, text):
        """Writes the script `text` as the program `name` in this HOME's bin folder, which
        `path_environment()` puts first on PATH; returns its path."""
        bin_dir = self.path / "bin"
        bin_dir.mkdir(exist_ok=True)
        return write_program(bin_dir / name, text)

    def path_environment(self):
        return {"PATH": f"{self.path / 'bin'}:{os.environ.get('PATH', '/usr/bin:/bin')}"}

    def link_environment(self):
        """The sign-in's opener and the system opener's browser, both fakes that record how they
        were called (`opener-called`, `browser-called` in this HOME), on a desktop of no known
        kind, so the system opener hands web addresses to $BROWSER."""
        recording_program(self.path / "bin" / "xdg-open", self.path / "opener-called")
        recording_program(self.path / "browser", self.path / "browser-called")
        return dict(self.path_environment(), **{
            "BROWSER": str(self.path / "browser"),
            "XDG_CURRENT_DESKTOP": "X-Generic",
            # No system-wide handler of web addresses (an installed browser) comes first.
            "XDG_DATA_DIRS": str(self.path / "no-system-data"),
        })


def write_program(path, text):
    """An executable script at `path`."""
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return path


RECORDER = """#!/bin/sh
for a in "$@"; do printf '%%s\\n' "$a"; done > '%(record)s.tmp'
mv '%(record)s.tmp' '%(record)s'
exit %(status)d
"""


def recording_program(path, record, status=0):
    """A fake program that writes its arguments, one a line, to `record` and exits with
    `status`."""
    return write_program(path, RECORDER % {"record": record, "status": status})


class Program:
    """One run of the program under test."""

    def __init__(self, desktop, home, *arguments, extra_env=None, program=None):
        self.desktop = desktop
        self.home = home
        self.stderr_path = home.path / f"stderr-{time.monotonic_ns()}.txt"
        env = dict(os.environ)
        env.update(desktop.env)
        env.update(home.env)
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        env.pop("SESSION_MANAGER", None)
        for name in desktop.unset:
            env.pop(name, None)
        desktop.give_home(home)
        for name, value in (extra_env or {}).items():
            if value is None:
                env.pop(name, None)  # None removes the variable
            else:
                env[name] = value
        self.env = env
        self._stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([*desktop.command_prefix,
                                         program or getattr(desktop, "program", PROGRAM),
                                         *arguments],
                                        env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self._stderr, start_new_session=True)

    @property
    def pid(self):
        return self.process.pid

    def stderr(self):
        if not self._stderr.closed:
            self._stderr.flush()
        return self.stderr_path.read_text(errors="replace")

    def wait(self, timeout=30):
        try:
            return self.process.wait(timeout=timeout)
        finally:
            if self.process.poll() is not None:
                self._stderr.close()

    def alive(self):
        return self.process.poll() is None

    def kill(self, sig=signal.SIGKILL):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                pass
            self.process.wait(timeout=30)
        self._stderr.close()

    def stop(self):
        """Ends the program if it still runs, the whole process group included."""
        if self.process.poll() is None:
            self.kill(signal.SIGTERM)
        else:
            # Engine helper processes of a program that has ended.
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            self._stderr.close()


# --- windows ------------------------------------------------------------------------------


class Windows:
    """Queries and actions on the X windows of the private desktop."""

    def __init__(self, desktop):
        self.desktop = desktop

    def find(self, title=WINDOW_TITLE, visible_only=True, pid=None):
        command = ["xdotool", "search", "--all"]  # every condition must hold, not any
        if visible_only:
            command.append("--onlyvisible")
        if pid is not None:
            command += ["--pid", str(pid)]
        command += ["--name", f"^{title}$"]
        result = self.desktop.run(*command, check=False)
        return [int(w) for w in result.stdout.split()]

    def wait_visible(self, title=WINDOW_TITLE, timeout=30, pid=None):
        return wait_until(lambda: self.find(title, pid=pid), timeout=timeout,
                          message=f"a visible window titled {title!r}")[0]

    def wait_hidden(self, window, timeout=15):
        wait_until(lambda: not self.is_viewable(window), timeout=timeout,
                   message="the window to be hidden")

    def is_viewable(self, window):
        result = self.desktop.run("xwininfo", "-id", str(window), check=False)
        return "Map State: IsViewable" in result.stdout

    def geometry(self, window):
        result = self.desktop.run("xwininfo", "-id", str(window))
        values = {}
        for line in result.stdout.splitlines():
            line = line.strip()
            if line.startswith("Width:"):
                values["width"] = int(line.split()[1])
            elif line.startswith("Height:"):
                values["height"] = int(line.split()[1])
        return values["width"], values["height"]

    def place(self, window):
        """Where the window is on the screen and how large, (x, y, width, height)."""
        result = self.desktop.run("xwininfo", "-id", str(window))
        names = {"Absolute upper-left X:": 0, "Absolute upper-left Y:": 1, "Width:": 2,
                 "Height:": 3}
        values = [None] * 4
        for line in result.stdout.splitlines():
            line = line.strip()
            for name, index in names.items():
                if line.startswith(name):
                    values[index] = int(line[len(name):])
        return tuple(values)

    def move(self, window, x, y):
        self.desktop.run("xdotool", "windowmove", "--sync", str(window), str(x), str(y),
                         check=False)

    def pointer(self):
        """Where the pointer is on the screen, (x, y)."""
        result = self.desktop.run("xdotool", "getmouselocation", "--shell")
        values = dict(line.split("=", 1) for line in result.stdout.split())
        return int(values["X"]), int(values["Y"])

    def active(self):
        result = self.desktop.run("xdotool", "getactivewindow", check=False)
        return int(result.stdout.strip()) if result.returncode == 0 else None

    def wm_state(self, window):
        result = self.desktop.run("xprop", "-id", str(window), "_NET_WM_STATE", check=False)
        return result.stdout

    def title(self, window):
        return self.desktop.run("xdotool", "getwindowname", str(window)).stdout.strip()

    def is_minimized(self, window):
        return "_NET_WM_STATE_HIDDEN" in self.wm_state(window)

    def activate(self, window):
        self.desktop.run("xdotool", "windowactivate", "--sync", str(window), check=False)

    def close(self, window):
        self.desktop.run("wmctrl", "-i", "-c", hex(window))

    def minimize(self, window):
        self.desktop.run("xdotool", "windowminimize", str(window))

    def unmap(self, window):
        self.desktop.run("xdotool", "windowunmap", str(window))

    def resize(self, window, width, height):
        self.desktop.run("xdotool", "windowsize", "--sync", str(window), str(width), str(height),
                         check=False)

    def count(self, title=WINDOW_TITLE):
        return len(self.find(title))

    def desktop_count(self):
        result = self.desktop.run("xprop", "-root", "_NET_NUMBER_OF_DESKTOPS", check=False)
        found = re.search(r"= (\d+)", result.stdout)
        return int(found.group(1)) if found else None

    def sync(self):
        """Returns once the window manager has handled what reached the X server before the call
        (a window mapped, a window activated) and what that set off (the focus moving): it
        answers requests in order, and two changes of the desktop count, each awaited, come
        after them."""
        count = self.desktop_count()
        for wanted in (count + 1, count):
            self.desktop.run("wmctrl", "-n", str(wanted))
            wait_until(lambda: self.desktop_count() == wanted, timeout=15,
                       message=f"the window manager to make {wanted} desktops")


class SwayWindows:
    """Queries and actions on the windows of the Wayland desktop, from sway's tree. A window is
    known by the id of its container, which it keeps until it is hidden: shown again, it is a
    new one."""

    def __init__(self, desktop):
        self.desktop = desktop

    def views(self):
        tree = json.loads(self.desktop.run("swaymsg", "-r", "-t", "get_tree").stdout)
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(tree)
        return found

    def view(self, window):
        return next((v for v in self.views() if v["id"] == window), None)

    def find(self, title=WINDOW_TITLE, visible_only=True, pid=None):
        return [v["id"] for v in self.views()
                if re.fullmatch(title, v.get("name") or "") and (pid is None or v["pid"] == pid)]

    def wait_visible(self, title=WINDOW_TITLE, timeout=30, pid=None):
        return wait_until(lambda: self.find(title, pid=pid), timeout=timeout,
                          message=f"a window titled {title!r}")[0]

    def wait_hidden(self, window, timeout=15):
        wait_until(lambda: not self.is_viewable(window), timeout=timeout,
                   message="the window to be hidden")

    def is_viewable(self, window):
        return self.view(window) is not None

    def active(self):
        return next((v["id"] for v in self.views() if v.get("focused")), None)

    def is_urgent(self, window):
        view = self.view(window)
        return bool(view and view.get("urgent"))

    def app_id(self, window):
        view = self.view(window)
        return view.get("app_id") if view else None

    def workspace(self, window):
        """The name of the workspace that holds `window`, or None."""
        tree = json.loads(self.desktop.run("swaymsg", "-r", "-t", "get_tree").stdout)

        def walk(node, workspace):
            if node.get("type") == "workspace":
                workspace = node.get("name")
            if node.get("id") == window:
                return workspace
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child, workspace)
                if found is not None:
                    return found
            return None
        return walk(tree, None)

    def move_to_workspace(self, window, workspace):
        self.desktop.run("swaymsg", f"[con_id={window}]", "move", "container", "to",
                         "workspace", workspace)

    def activate(self, window):
        self.desktop.run("swaymsg", f"[con_id={window}]", "focus")

    def close(self, window):
        """Asks the window to close, as its close button does (xdg_toplevel's close)."""
        self.desktop.run("swaymsg", f"[con_id={window}]", "kill")

    def keyboard(self):
        """Gives the seat a keyboard, a virtual one (the headless session has no input devices),
        for as long as the returned process runs: a program binds a seat's keyboard only once
        the seat has one, so keys typed with a keyboard that comes and goes with them are
        lost."""
        env = dict(os.environ, **self.desktop.env)
        return subprocess.Popen(["wtype", "-s", "3600000", "-k", "Shift_L"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def key(self, name):
        """Types the key `name` (an XKB keysym name)."""
        self.desktop.run("wtype", "-k", name)

    def count(self, title=WINDOW_TITLE):
        return len(self.find(title))

    def sync(self):
        """Returns once sway has handled what its clients sent before the call (a surface
        mapped or unmapped) and what that set off: sway reads each ready connection in turn,
        so two IPC round trips, one after the other, come after it."""
        for _ in range(2):
            self.desktop.run("swaymsg", "-t", "get_tree")


def make_windows(desktop):
    return SwayWindows(desktop) if desktop.kind == "wayland" else Windows(desktop)


class WithdrawalWatch:
    """The windows that clients withdrew: a client takes a top-level window off screen by
    unmapping it and sending a synthetic UnmapNotify to the root window (ICCCM 4.1.4). `xev`
    watches the root window's substructure, where those arrive; a root property that the watch
    changes itself marks how far the X server has got."""

    PROBE = "_E2E_WITHDRAWAL_PROBE"
    WITHDRAWN = re.compile(r"UnmapNotify event, serial \d+, synthetic YES, window 0x[0-9a-f]+,"
                           r"\s+event 0x[0-9a-f]+, window (0x[0-9a-f]+)")

    def __init__(self, desktop):
        self.desktop = desktop
        self.text = ""
        self.lock = threading.Lock()
        env = dict(os.environ, **desktop.env)
        self.process = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-root", "-event", "substructure", "-event", "property"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.mark()  # from here on xev is listening

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.text += line

    def mark(self):
        """Returns once xev has printed every event the X server sent before this call."""
        before = self._probes_seen()
        deadline = time.monotonic() + 15
        # Until xev has selected its events a change goes unseen: then it is made again.
        while True:
            self.desktop.run("xprop", "-root", "-f", self.PROBE, "8s", "-set", self.PROBE, "1")
            try:
                wait_until(lambda: self._probes_seen() > before, timeout=0.5)
                return
            except AssertionError:
                if time.monotonic() > deadline:
                    raise AssertionError("xev did not see the root property change") from None

    def _probes_seen(self):
        with self.lock:
            return self.text.count(f"({self.PROBE})")

    def withdrawals(self, window):
        """How often `window` was withdrawn, up to the last mark()."""
        with self.lock:
            found = self.WITHDRAWN.findall(self.text)
        return sum(1 for name in found if int(name, 16) == window)

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)
        self.reader.join(timeout=10)  # it ends at the end of xev's output
        self.process.stdout.close()


# --- test case base -----------------------------------------------------------------------


class EndToEndTest(unittest.TestCase):
    """Starts a desktop and the fake service per class; a fresh HOME per test."""

    window_manager = True

    @classmethod
    def setUpClass(cls):
        if not PROGRAM or not os.access(PROGRAM, os.X_OK):
            raise unittest.SkipTest("SOLVARINDE_MEET_BIN does not name the program")
        cls.desktop = make_desktop(window_manager=cls.window_manager)
        cls.windows = make_windows(cls.desktop)
        try:
            cls.service = FakeService()
        except Exception:
            cls.desktop.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.service.close()
        cls.desktop.close()

    def setUp(self):
        self.service.reset()
        self.home = Home()
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.stop()
        self.home.remove()

    def start(self, *arguments, home=None, extra_env=None):
        program = Program(self.desktop, home or self.home, *arguments, extra_env=extra_env)
        self.programs.append(program)
        return program

    def launch_later(self, *arguments, timeout=30, **kwargs):
        """Starts the program and waits for it to end; returns the program and its status."""
        program = self.start(*arguments, **kwargs)
        return program, program.wait(timeout=timeout)

    def other_window(self, title="Another program"):
        """Opens a window of another program (xmessage; foot on Wayland) and gives it the
        focus."""
        env = dict(os.environ, **self.desktop.env)
        command = ["xmessage", "-title", title, "Another program"]
        if self.desktop.kind == "wayland":
            command = ["foot", "--app-id=e2e.other", f"--title={title}", "sleep", "infinity"]
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def end():
            process.terminate()
            process.wait(timeout=10)
        self.addCleanup(end)
        window = self.windows.wait_visible(title=title)
        self.windows.activate(window)
        wait_until(lambda: self.windows.active() == window, timeout=10,
                   message="the other window to take the focus")
        return window

    def click_link(self, window, box="link-box", pointer="pointer", first=True, service=None):
        """A real click at the point the page reported as `box` to `service` (the meeting
        service unless told). The first click moves the pointer there and waits for the page's
        `pointer` report (a press that comes before the page has seen the pointer arrive is
        dropped by the view); a later one clicks where the pointer already is."""
        service = service or self.service
        if first:
            where = json.loads(service.wait_report(box))
            info = self.desktop.run("xwininfo", "-id", str(window)).stdout
            left = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
            top = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
            x, y = left + where["x"], top + where["y"]
            # A synchronous move waits for the pointer to leave where it is, and gives up only
            # after 15 s: where an earlier test's click left the pointer at the same point, it
            # goes to the screen's corner first, and comes to the page from there.
            if self.windows.pointer() == (x, y):
                self.desktop.run("xdotool", "mousemove", "--sync", "0", "0")
            self.desktop.run("xdotool", "mousemove", "--sync", str(x), str(y))
            self.desktop.run("xdotool", "mousemove_relative", "--sync", "1", "1")
            self.desktop.run("xdotool", "mousemove_relative", "--sync", "--", "-1", "-1")
            service.wait_report(pointer)
        self.desktop.run("xdotool", "click", "1")

    def watch_withdrawals(self):
        watch = WithdrawalWatch(self.desktop)
        self.addCleanup(watch.close)
        return watch

    def start_and_wait(self, *arguments, **kwargs):
        """Starts the program and waits until its window shows and the service page loaded."""
        program = self.start(*arguments, **kwargs)
        window = self.windows.wait_visible(pid=program.pid)
        self.service.wait_for("/")
        return program, window


class TwoServicesTest(EndToEndTest):
    """With a second fake service, `other`, on another port: another site for the program, at
    `other_base`."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.other = FakeService(port=0)
        except Exception:
            super().tearDownClass()
            raise
        cls.other_base = f"http://127.0.0.1:{cls.other.server.server_address[1]}"

    @classmethod
    def tearDownClass(cls):
        cls.other.close()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.other.reset()
        self.other.routes.clear()


def main():
    unittest.main(verbosity=2)
