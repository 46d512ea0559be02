#!/usr/bin/env python3
"""Bringing the window forward while another program's window has the focus, on the desktop
E2E_DESKTOP names: under X11 (Xvfb and openbox), or natively on Wayland under a headless sway
that gives the focus only for a valid xdg-activation token, as GNOME and KDE do.

Each case starts the program with a tray host and a notification service, gives another window
the focus, does what a person does, and reads the focus and the attention marks from the desktop.
On Wayland the desktop's tokens are real ones, minted by a small xdg-activation client in the
same session: a launcher puts one in XDG_ACTIVATION_TOKEN, a notification server sends one in
ActivationToken before ActionInvoked, and a tray host hands one over with
ProvideXdgActivationToken before Activate.

On Wayland alone: the app id is the desktop entry's name, and screen sharing is refused with the
reason.
"""

import collections
import os
import unittest

import dbus

import harness
import test_notifications as notifications
import test_screen_sharing as screen_sharing
import test_tray as tray
from harness import EndToEndTest, Home, wait_until

REDEEM = "/api/auth/desktop-redeem"
LANDED_PAGE = """<!doctype html><title>Signed in</title><script>
%s
report("landed", location.search);
</script>""" % harness.REPORT_JS
WAYLAND = harness.DESKTOP_KIND == "wayland"
# Added to the screen-sharing page: the share button has the keyboard focus; the page says when
# the window has it, and which keys it sees.
KEYBOARD_READY = """<script>
document.getElementById("share").focus();
window.addEventListener("keydown", function (e) { report("wl-key", e.key); });
(function focused() {
  if (document.hasFocus() && document.activeElement.id === "share") report("wl-focused", "yes");
  else setTimeout(focused, 50);
})();
</script>"""

# name: what the person does (a method of the test below); hidden: the window starts hidden in
# the tray, not behind the other window; outcome: "focus" (the window comes forward) or "urgent"
# (it is marked, and the focus stays where it is); desktops: where it applies; elsewhere: the
# window sits on another workspace, where the compositor sends it no frames (Qt then counts it
# as unexposed), and comes forward there, the same window.
Case = collections.namedtuple("Case", "name hidden outcome desktops elsewhere",
                              defaults=(("x11", "wayland"), False))
ELSEWHERE = "elsewhere"
# Qt's Wayland plugin says so when it counts a window as unexposed: the compositor sent no frame
# callback in time. Its debug lines are switched on for those cases only.
UNEXPOSED_LOGGING = {"QT_LOGGING_RULES": "qt.qpa.wayland.backingstore.debug=true"}
UNEXPOSED = "Didn't receive frame callback in time"
CASES = [
    Case("later_launch", False, "focus"),
    # Shown again, the window is mapped anew: the token must reach the compositor after that.
    Case("later_launch", True, "focus"),
    Case("later_launch_with_link", False, "focus"),
    Case("notification_click", False, "focus"),
    Case("notification_click", True, "focus"),
    Case("notification_while_inactive", False, "urgent"),
    Case("tray_click", True, "focus"),
    Case("later_launch", False, "focus", ("wayland",), elsewhere=True),
    Case("notification_click", False, "focus", ("wayland",), elsewhere=True),
    # No tray host, and a host that goes away while the window is hidden: test_tray_host.py's
    # table, which the wayland stage runs too.
]


class ActivationTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.commands = notifications.PageCommands(self.service)

    # --- the desktop ------------------------------------------------------------------------

    def token(self):
        """A fresh activation token of the Wayland session, or None on X11."""
        if not WAYLAND:
            return None
        result = self.desktop.run(os.environ["ACTIVATION_TOKEN_BIN"])
        return result.stdout.strip()

    def window_of(self, program):
        return self.windows.wait_visible(pid=program.pid)

    def focused(self, program):
        return self.windows.active() in self.windows.find(pid=program.pid)

    def urgent(self, window):
        if WAYLAND:
            return self.windows.is_urgent(window)
        return notifications.DEMANDS_ATTENTION in self.windows.wm_state(window)

    # --- the program ------------------------------------------------------------------------

    def start_program(self, extra_env=None):
        """A tray host and a notification service, then the program with the test page; returns
        the program, its window, its tray item and the notification service."""
        self.bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.bus.close)
        server = notifications.FakeNotificationServer(self.desktop, self.bus)
        self.addCleanup(server.stop)
        watcher = tray.FakeWatcher(self.desktop)
        self.addCleanup(watcher.stop)
        self.service.set_page("/", notifications.SERVICE_PAGE)
        self.service.set_page(REDEEM, LANDED_PAGE)
        program, window = self.start_and_wait(extra_env=extra_env)
        registration = watcher.wait("registered", lambda event: event["pid"] == program.pid)
        self.assertEqual(self.service.wait_report("permission"), "granted")
        return program, window, tray.TrayItem(self.bus, registration), server

    def wait_page_unfocused(self):
        """Returns once the page has lost the focus: the program has then seen its window
        deactivated."""
        wait_until(lambda: not self.commands.page_state()["focus"],
                   message="the page to lose the focus")

    def notify(self, server, name):
        """A notification from the page; returns the service's event once the page has its
        "show": the program then knows the service's id for it."""
        self.commands.put({"notify": {"name": name, "title": name, "body": "", "tag": ""}})
        shown = server.wait("notify", lambda event: event["summary"] == name)
        self.service.wait_for("/report", method=None,
                              where=lambda r: r.params.get("name") == ["show"]
                              and r.params.get("value") == [name])
        return shown

    def launch_later(self, *arguments):
        token = self.token()
        later, status = super().launch_later(
            *arguments, extra_env={"XDG_ACTIVATION_TOKEN": token} if token else None)
        self.assertEqual(status, 0, later.stderr())
        return later

    # --- what the person does: each returns once it is done ----------------------------------

    def later_launch(self, case, program, item, server):
        self.launch_later()

    def later_launch_with_link(self, case, program, item, server):
        self.launch_later("--open-url", "solvarinde://auth/done?token=forward")
        self.assertEqual(self.service.wait_report("landed"), "?token=forward")

    def notification_click(self, case, program, item, server):
        if case.hidden:
            # Nothing on screen to mark: the tray alone shows it.
            shown = self.notify(server, "knock")
        else:
            shown = self.notify_while_inactive(program, server, "knock")
        token = self.token()
        if token:
            server.control.ClickWithToken(dbus.UInt32(shown["id"]), token,
                                          dbus_interface=notifications.DESKTOP,
                                          timeout=notifications.CALL_TIMEOUT)
        else:
            server.click(shown["id"])
        self.service.wait_for("/report", method=None,
                              where=lambda r: r.params.get("name") == ["click"])

    def notification_while_inactive(self, case, program, item, server):
        self.notify_while_inactive(program, server, "hello")

    def notify_while_inactive(self, program, server, name):
        """A notification while the window is not the active one; returns once the window is
        marked. On Wayland the program asks for attention with a token of its own, for which sway
        cannot be told to mark the window where a token handed over by the desktop moves the
        focus: GNOME and KDE tell them apart by the serial, sway by nothing. So sway marks any
        activation until the mark shows, then moves the focus again."""
        if WAYLAND:
            self.desktop.run("swaymsg", "focus_on_window_activation", "urgent")
        try:
            shown = self.notify(server, name)
            window = self.window_of(program)
            wait_until(lambda: self.urgent(window), timeout=15,
                       message="the window to be marked urgent")
        finally:
            if WAYLAND:
                self.desktop.run("swaymsg", "focus_on_window_activation", "focus")
        return shown

    def tray_click(self, case, program, item, server):
        token = self.token()
        if token:
            # As a tray host does before it passes the click on.
            item.call("ProvideXdgActivationToken", token)
        item.call("Activate", dbus.Int32(0), dbus.Int32(0))

    # --- the cases --------------------------------------------------------------------------

    def run_case(self, case):
        program, window, item, server = self.start_program(
            extra_env=UNEXPOSED_LOGGING if case.elsewhere else None)
        if case.hidden:
            # A click on the tray hides a window on screen; it shows again without the focus of
            # its own.
            item.call("Activate", dbus.Int32(0), dbus.Int32(0))
            self.windows.wait_hidden(window)
        other = self.other_window()
        self.wait_page_unfocused()
        if case.elsewhere:
            # The focus stays with the other window, on this workspace.
            seen = program.stderr().count(UNEXPOSED)
            here = self.windows.workspace(other)
            self.assertNotEqual(here, ELSEWHERE)
            # The next case starts where this one did.
            self.addCleanup(self.desktop.run, "swaymsg", "workspace", here)
            self.windows.move_to_workspace(window, ELSEWHERE)
            self.assertEqual(self.windows.workspace(window), ELSEWHERE)
            self.assertEqual(self.windows.active(), other)
            # Resized there, the window draws a frame that the compositor does not answer.
            wait_until(lambda: program.stderr().count(UNEXPOSED) > seen, interval=0.2,
                       message="Qt to count the window as unexposed")
        getattr(self, case.name)(case, program, item, server)
        if case.elsewhere:
            # Brought forward where it is: the same window, not one made anew here.
            wait_until(lambda: self.focused(program), timeout=15,
                       message="the window to take the focus")
            self.assertEqual(self.windows.find(pid=program.pid), [window])
            self.assertEqual(self.windows.workspace(window), ELSEWHERE)
        window = self.window_of(program)
        if case.outcome == "focus":
            wait_until(lambda: self.focused(program), timeout=15,
                       message="the window to take the focus")
        else:
            wait_until(lambda: self.urgent(window), timeout=15,
                       message="the window to be marked urgent")
            self.assertEqual(self.windows.active(), other)
        self.assertTrue(program.alive())
        self.assertEqual(self.windows.count(), 1)

    def test_the_window_comes_forward(self):
        for case in CASES:
            if harness.DESKTOP_KIND not in case.desktops:
                continue
            with self.subTest(case=case.name, hidden=case.hidden):
                try:
                    self.run_case(case)
                finally:
                    self.doCleanups()
                    self.end_programs()

    def end_programs(self):
        for program in self.programs:
            program.stop()
        self.programs.clear()
        self.home.remove()
        self.home = Home()
        self.service.reset()
        self.commands = notifications.PageCommands(self.service)

    def test_attention_binds_the_compositor_global_once(self):
        """Each wl_registry a client asks for stays with the compositor until the client goes,
        so the attention path asks for one once and keeps the activation global it bound. The
        program's own requests, as libwayland logs them, tell."""
        if not WAYLAND:
            raise unittest.SkipTest("xdg-activation is Wayland's")
        program, window, item, server = self.start_program(extra_env={"WAYLAND_DEBUG": "client"})
        self.other_window()
        self.wait_page_unfocused()
        def requests(*parts):
            """How many requests ("->" in libwayland's log) have every one of `parts`."""
            return sum(1 for line in program.stderr().splitlines()
                       if " -> " in line and all(part in line for part in parts))
        # Marked, not focused, the window stays inactive and asks again for each notification.
        self.desktop.run("swaymsg", "focus_on_window_activation", "urgent")
        self.addCleanup(self.desktop.run, "swaymsg", "focus_on_window_activation", "focus")
        registries = []
        for name in ("first", "second", "third"):
            activations = requests(".activate(")
            self.notify(server, name)
            # The program has asked for the attention when its activation request is out.
            wait_until(lambda: requests(".activate(") > activations, interval=0.2,
                       message=f"the {name} notification's activation request")
            registries.append((requests(".get_registry("),
                               requests(".bind(", '"xdg_activation_v1"')))
        self.assertEqual(registries[1], registries[0])
        self.assertEqual(registries[2], registries[0])
        self.assertTrue(self.urgent(window))
        self.assertTrue(program.alive())

    def test_screen_sharing_is_refused_with_the_reason(self):
        if not WAYLAND:
            raise unittest.SkipTest("screen sharing works under X11 (test_screen_sharing)")
        self.service.set_page("/", screen_sharing.share_page("wl") + KEYBOARD_READY)
        keyboard = self.windows.keyboard()

        def end():
            keyboard.terminate()
            keyboard.wait(timeout=10)
        self.addCleanup(end)
        program, window = self.start_and_wait()
        self.windows.activate(window)
        self.service.wait_report("wl-focused")

        def key_seen():
            self.windows.key("Shift_L")
            return "Shift" in self.service.reports("wl-key")
        wait_until(key_seen, interval=0.2, message="the page to see a key")
        # Return on the focused share button: a click by the user, as the engine requires.
        self.windows.key("Return")
        self.assertEqual(self.service.wait_report("wl-refused-1"), "NotAllowedError")
        # The reason, in a dialog of the window's own; no question was asked.
        notices = wait_until(lambda: [w for w in self.windows.find(pid=program.pid) if w != window],
                             message="the notice")
        self.assertEqual(len(notices), 1)
        self.assertEqual(self.windows.find(screen_sharing.QUESTION_TITLE, pid=program.pid), [])
        # The session's bus has no portal: the program says so, and asks nothing.
        self.assertIn(f"[capture] {harness.SERVICE_BASE} does not get the screen: the "
                      "ScreenCast portal failed: org.freedesktop.DBus.Error.ServiceUnknown",
                      program.stderr())

    def test_the_app_id_is_the_desktop_entry_name(self):
        if not WAYLAND:
            raise unittest.SkipTest("the app id is the Wayland name of the desktop entry")
        program, window = self.start_and_wait()
        self.assertEqual(self.windows.app_id(window), notifications.desktop_entry_id())


if __name__ == "__main__":
    harness.main()
