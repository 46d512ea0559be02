#!/usr/bin/env python3
"""A tray host that is missing, leaves or comes back; a start in the tray (--hidden); and
"Start at login", which writes the user's autostart entry.

The cases are one table, run against the fake StatusNotifierWatcher. What they read of the
screen goes through `Screen`, which is the only part tied to X11."""

import os
import pathlib
import shutil
import signal
import subprocess

import dbus
from gi.repository import Gio, GLib

import harness
from harness import EndToEndTest, wait_until
from test_tray import CALL_TIMEOUT, FakeWatcher, TrayItem

WATCHER = "org.kde.StatusNotifierWatcher"
MENU = "com.canonical.dbusmenu"

def application_id():
    """The application id: the name of the desktop entry the build made."""
    entries = list((pathlib.Path(os.environ["SOLVARINDE_BUILD_DIR"]) / "packaging" / "linux")
                   .glob("*.desktop"))
    assert len(entries) == 1, f"desktop entries of the build: {entries}"
    return entries[0].stem


APP_ID = application_id()
STAYS = "[tray] no tray host shows the icon: the window stays on screen"
SHOWN = "[tray] no tray host shows the icon: the window is shown"
LATE = "[tray] a tray host appeared after start-up: the icon shows there after the next start"
WAITS = "[tray] no tray host yet: the icon is made when one appears"


class Screen:
    """Whether the program's window is on screen, read from the X server."""

    def __init__(self, windows):
        self.windows = windows

    def has_embedded_trays(self):
        env = self.windows.desktop.env
        return "DISPLAY" in env and "WAYLAND_DISPLAY" not in env

    def start_embedded_tray(self):
        """trayer, a panel with an XEmbed tray; returns a function that ends it."""
        env = dict(os.environ, **self.windows.desktop.env)
        process = subprocess.Popen(["trayer", "--edge", "top", "--align", "right",
                                    "--widthtype", "pixel", "--width", "100", "--height", "32"],
                                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.windows.desktop.run("xdotool", "search", "--sync", "--class", "trayer")

        def end():
            process.terminate()
            process.wait(timeout=10)
        return end

    def click_embedded_icon(self, program):
        """A click on the program's icon in the XEmbed tray: its only small visible window."""
        def icon():
            found = self.windows.desktop.run("xdotool", "search", "--all", "--onlyvisible",
                                             "--pid", str(program.pid), check=False)
            for window in found.stdout.split():
                if self.windows.geometry(int(window))[0] <= 64:
                    return window
        # Each click lands away from the last by more than the double-click distance, so that
        # two quick clicks stay two clicks.
        self.clicks = getattr(self, "clicks", 0) + 1
        where = ("4", "4") if self.clicks % 2 else ("16", "22")
        self.windows.desktop.run("xdotool", "mousemove", "--sync", "--window",
                                 wait_until(icon, message="the icon in the XEmbed tray"),
                                 *where, "click", "1")

    def window(self, program):
        found = self.windows.find(pid=program.pid)
        return found[0] if found else None

    def wait_shown(self, program):
        return self.windows.wait_visible(pid=program.pid)

    def wait_hidden(self, program):
        wait_until(lambda: self.window(program) is None, message="the window to be hidden")

    def settle(self):
        """Returns once the window manager has handled what the program asked of it so far."""
        self.windows.sync()


def entry_argv(path):
    """The command a desktop session runs for the entry at `path`, read with GLib's own
    desktop-entry parser (unescaping and unquoting by the desktop-entry rules)."""
    info = Gio.DesktopAppInfo.new_from_filename(str(path))
    assert info is not None, f"GLib does not read {path} as a desktop entry"
    return GLib.shell_parse_argv(info.get_commandline())[1]


ENTRY_ON = ("[Desktop Entry]\nType=Application\nName=Solvarinde Meet\n"
            "Exec=solvarinde-meet --hidden\n")

# Each case: how the session starts (a watcher with a host, one without, none), the program's
# arguments, files to lay down before the start, the one desktop it is for if not both, and the
# steps, each a method of the test with its arguments.
CASES = [
    ("no tray host, --hidden: the window shows",
     dict(watcher=None, arguments=["--hidden"], steps=[("expect_shown_at_start",)])),
    ("a watcher without a host, --hidden: the window shows",
     dict(watcher="no-host", arguments=["--hidden"], steps=[("expect_shown_at_start",)])),
    ("a host, --hidden: hidden until the tray shows it",
     dict(arguments=["--hidden"],
          steps=[("expect_hidden_at_start",), ("activate",), ("expect_shown",)])),
    # Qt's pick of a protocol is read from the watcher's list: a watcher with a host that does
    # not take the item shows nothing of it, whatever Qt's release would have picked.
    ("a watcher with a host refuses the item, --hidden: the window shows, and Show / hide keeps it",
     dict(watcher="refusing", arguments=["--hidden"],
          steps=[("item_refused",), ("expect_shown_at_start",), ("click_menu", "Show / hide"),
                 ("expect_stays",)])),
    # A panel that stopped answering: the program asks it nothing when the user acts, and
    # decides from what the bus told it before.
    ("the watcher sticks: Show / hide still hides the window, and shows it again",
     dict(steps=[("watcher_sticks",), ("click_menu", "Show / hide"), ("expect_hidden",),
                 ("click_menu", "Show / hide"), ("expect_shown",)])),
    ("the host leaves: Show / hide and a click keep the window",
     dict(steps=[("host_leaves",), ("click_menu", "Show / hide"), ("expect_stays",),
                 ("activate",), ("expect_stays",)])),
    ("the watcher goes away: Show / hide keeps the window",
     dict(steps=[("watcher_leaves",), ("click_menu", "Show / hide"), ("expect_stays",)])),
    ("the watcher goes away while hidden: the window comes back",
     dict(steps=[("activate",), ("expect_hidden",), ("watcher_leaves",), ("expect_shown",)])),
    ("the host leaves while hidden: the window comes back",
     dict(steps=[("activate",), ("expect_hidden",), ("host_leaves",), ("expect_shown",)])),
    ("a watcher that comes back has the item again, and the tray hides again",
     dict(steps=[("watcher_leaves",), ("watcher_returns",), ("activate",), ("expect_hidden",),
                 ("activate",), ("expect_shown",)])),
    # X11: Qt's icon went to the XEmbed tray at start-up, and stays there.
    ("no tray host at start, a watcher later: Qt's icon stays off it, and the program says so",
     dict(desktop="x11", watcher=None, steps=[("expect_shown",), ("late_watcher",)])),
    # Wayland has no XEmbed tray: the icon waits for a watcher that Qt would put it on.
    ("no tray host at start, a watcher later: the icon is made there and hides the window",
     dict(desktop="wayland", watcher=None, arguments=["--hidden"],
          steps=[("expect_shown_at_start",), ("expect_icon_waits",), ("watcher_comes",),
                 ("activate",), ("expect_hidden",), ("activate",), ("expect_shown",)])),
    ("a watcher whose host comes later: the icon is made then",
     dict(desktop="wayland", watcher="no-host",
          steps=[("expect_shown",), ("expect_icon_waits",), ("host_arrives",),
                 ("item_registers",), ("activate",), ("expect_hidden",)])),
    # X11 only: an XEmbed tray (trayer) and no watcher. The first click shows the window only
    # if it started hidden, the second hides it only if the XEmbed tray counts as a host.
    ("an XEmbed tray, --hidden: hidden, and its icon shows and hides the window",
     dict(watcher="xembed", arguments=["--hidden"],
          steps=[("click_embedded_icon",), ("expect_shown",), ("click_embedded_icon",),
                 ("expect_hidden",)])),
    ("Start at login writes the entry, and removes it",
     dict(steps=[("expect_mark", False), ("click_menu", "Start at login"),
                 ("expect_entry", "on"), ("expect_mark", True), ("expect_entry_valid",),
                 ("click_menu", "Start at login"), ("expect_entry", None),
                 ("expect_mark", False)])),
    ("the user's Hidden=true shows unchecked, until the user turns it on",
     dict(user_entry=ENTRY_ON + "Hidden=true\n",
          steps=[("expect_mark", False), ("click_menu", "Start at login"),
                 ("expect_entry", "on"), ("expect_mark", True)])),
    ("the user's X-GNOME-Autostart-enabled=false, set while running, shows when the menu opens",
     dict(steps=[("click_menu", "Start at login"), ("expect_mark", True),
                 ("user_writes", ENTRY_ON + "X-GNOME-Autostart-enabled=false\n"),
                 ("menu_opens",), ("expect_mark", False)])),
    ("an enabled system entry is masked with Hidden=true, and left as it is",
     dict(system_entry=ENTRY_ON,
          steps=[("expect_mark", True), ("click_menu", "Start at login"),
                 ("expect_entry", "hidden"), ("expect_mark", False),
                 ("expect_system_entry", ENTRY_ON)])),
    ("from a folder with spaces, the entry starts the program in the tray",
     dict(folder_with_spaces=True,
          steps=[("click_menu", "Start at login"), ("expect_entry", "on"),
                 ("quit_and_start_from_entry",), ("expect_hidden_at_start",),
                 ("activate",), ("expect_shown",)])),
]


class TrayHostTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.bus.close)
        self.screen = Screen(self.windows)

    def test_cases(self):
        for name, case in CASES:
            with self.subTest(case=name):
                self.run_case(**case)

    def run_case(self, steps, watcher="host", arguments=(), user_entry=None, system_entry=None,
                 folder_with_spaces=False, desktop=None):
        if desktop is not None and desktop != self.desktop.kind:
            self.skipTest(f"a case of the {desktop} desktop")
        self.home.remove()
        self.home = harness.Home()
        self.addCleanup(self.home.remove)
        self.watcher = None
        self.item = None
        self.stays_seen = 0
        end_embedded_tray = None
        self.system_dir = self.home.path / "system-config"
        self.env = {"XDG_CONFIG_DIRS": str(self.system_dir)}
        if user_entry is not None:
            self.write(self.user_entry_path(), user_entry)
        if system_entry is not None:
            self.write(self.system_dir / "autostart" / f"{APP_ID}.desktop", system_entry)
        self.program_path = harness.PROGRAM
        if folder_with_spaces:
            folder = self.home.path / "Solvarinde Meet"
            folder.mkdir()
            self.program_path = str(folder / "solvarinde-meet")
            try:
                os.link(harness.PROGRAM, self.program_path)  # the program knows itself by it
            except OSError:
                shutil.copy2(harness.PROGRAM, self.program_path)
        if watcher == "xembed":
            if not self.screen.has_embedded_trays():
                self.skipTest("XEmbed trays are X11's")
            end_embedded_tray = self.screen.start_embedded_tray()
        elif watcher is not None:
            self.start_watcher(host=watcher != "no-host", refuse_items=watcher == "refusing")
        self.start_program(self.program_path, *arguments)
        try:
            for step, *values in steps:
                getattr(self, step)(*values)
        finally:
            for program in self.programs:
                program.stop()
            self.programs.clear()
            if self.watcher is not None:
                self.watcher.stop()
            if end_embedded_tray is not None:
                end_embedded_tray()

    # --- the session -------------------------------------------------------------------------

    def write(self, path, text):
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def user_entry_path(self):
        return self.home.path / ".config" / "autostart" / f"{APP_ID}.desktop"

    def start_watcher(self, host=True, refuse_items=False):
        self.watcher = FakeWatcher(self.desktop, host=host, refuse_items=refuse_items)
        self.watcher_lists = host and not refuse_items

    def start_program(self, path, *arguments):
        self.service.reset()
        self.program = harness.Program(self.desktop, self.home, *arguments, extra_env=self.env,
                                       program=path)
        self.programs.append(self.program)
        self.service.wait_for("/")  # the page loads, in the tray too
        if self.watcher is not None and self.watcher_lists:
            self.item_registers()

    def item_registers(self):
        registration = self.watcher.wait(
            "registered", lambda event: event["pid"] == self.program.pid)
        self.item = TrayItem(self.bus, registration)

    # --- steps ---------------------------------------------------------------------------------

    def activate(self):
        # The item answers once the click's handler has run.
        self.item.call("Activate", dbus.Int32(0), dbus.Int32(0))

    def item_refused(self):
        """The program's item, which the watcher would not take: the program still serves it."""
        refusal = self.watcher.wait("refused", lambda event: event["pid"] == self.program.pid)
        self.item = TrayItem(self.bus, refusal)

    def watcher_sticks(self):
        # After the watcher has answered this, it has sent the signals of the item's
        # registration; stopped, it reads nothing more, as a hung panel.
        self.bus.get_object(WATCHER, "/StatusNotifierWatcher", introspect=False).Get(
            WATCHER, "RegisteredStatusNotifierItems",
            dbus_interface="org.freedesktop.DBus.Properties", timeout=CALL_TIMEOUT)
        self.watcher.process.send_signal(signal.SIGSTOP)

    def click_embedded_icon(self):
        self.screen.click_embedded_icon(self.program)

    def click_menu(self, label):
        self.item.click_menu(label)

    def menu_opens(self):
        self.item.menu().AboutToShow(dbus.Int32(0), dbus_interface=MENU, timeout=CALL_TIMEOUT)

    def user_writes(self, text):
        self.write(self.user_entry_path(), text)

    def host_leaves(self):
        self.watcher.process.send_signal(signal.SIGUSR1)
        self.watcher.wait("host", lambda event: not event["registered"])

    def host_arrives(self):
        self.watcher.process.send_signal(signal.SIGUSR2)
        self.watcher.wait("host", lambda event: event["registered"])

    def watcher_comes(self):
        self.start_watcher()
        self.item_registers()

    def watcher_leaves(self):
        self.watcher.stop()
        self.watcher = None
        wait_until(lambda: not self.bus.name_has_owner(WATCHER),
                   message="the watcher's name to be released")

    def watcher_returns(self):
        self.start_watcher()
        registration = self.watcher.wait("registered",
                                         lambda event: event["pid"] == self.program.pid)
        self.assertEqual(registration["sender"], self.item.service)

    def late_watcher(self):
        self.start_watcher()
        wait_until(lambda: LATE in self.program.stderr(),
                   message="the program to notice the late tray host")
        # Qt picked the XEmbed tray at start-up and never registers with a watcher.
        self.assertEqual(self.watcher.events.of("registered"), [])

    def expect_icon_waits(self):
        wait_until(lambda: WAITS in self.program.stderr(),
                   message="the program to say that its icon waits for a tray host")

    def expect_shown_at_start(self):
        self.screen.wait_shown(self.program)
        self.assertIn(SHOWN, self.program.stderr())

    def expect_hidden_at_start(self):
        # The item answers from the run loop, after the start-up that would have shown the
        # window; the window manager has then handled any window it mapped.
        self.item.prop("Status")
        self.screen.settle()
        self.assertIsNone(self.screen.window(self.program))

    def expect_shown(self):
        self.screen.wait_shown(self.program)

    def expect_hidden(self):
        self.screen.wait_hidden(self.program)

    def expect_stays(self):
        # The program says so each time it declines to hide the window: after that line, and
        # after the window manager has caught up, a hidden window would be off screen.
        seen = self.stays_seen
        self.stays_seen = wait_until(lambda: self.program.stderr().count(STAYS) > seen
                                     and self.program.stderr().count(STAYS),
                                     message="the program to decline hiding the window")
        self.screen.settle()
        self.assertIsNotNone(self.screen.window(self.program))

    def expect_mark(self, checked):
        label_id = self.item.menu_id("Start at login")

        def state():
            for entry_id, properties, _ in self.item.menu_entries():
                if entry_id == label_id:
                    return int(properties.get("toggle-state", 0))
        wait_until(lambda: state() == int(checked),
                   message=f"the check mark to be {'on' if checked else 'off'}")

    def expect_entry(self, kind):
        path = self.user_entry_path()
        if kind is None:
            wait_until(lambda: not path.exists(), message="the autostart entry to go")
            return
        wait_until(lambda: path.exists() and ("Hidden=true" in path.read_text())
                   == (kind == "hidden"), message=f"the autostart entry to be {kind}")
        if kind == "on":
            self.assertEqual(entry_argv(path), [self.program_path, "--hidden"])

    def expect_entry_valid(self):
        result = self.desktop.run("desktop-file-validate", str(self.user_entry_path()),
                                  check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def expect_system_entry(self, text):
        self.assertEqual((self.system_dir / "autostart" / f"{APP_ID}.desktop").read_text(), text)

    def quit_and_start_from_entry(self):
        self.item.click_menu("Quit Solvarinde", wait_for_reply=False)
        self.assertEqual(self.program.wait(timeout=30), 0)
        argv = entry_argv(self.user_entry_path())
        self.start_program(argv[0], *argv[1:])


if __name__ == "__main__":
    harness.main()
