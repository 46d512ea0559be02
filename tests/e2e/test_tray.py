#!/usr/bin/env python3
"""The tray item on the session bus: registration, image, clicks, its menu, quitting, and a
desktop without a tray host."""

import os
import pathlib
import signal
import subprocess
import sys

import dbus

import harness
from harness import EndToEndTest, wait_until

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent
sys.path.insert(0, str(ROOT / "icons"))
import png_rgba  # noqa: E402

ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"
CALL_TIMEOUT = 20


class FakeWatcher:
    """status_notifier_watcher.py on the private bus, with its events in `events`."""

    def __init__(self, desktop, host=True, refuse_items=False):
        self.process = subprocess.Popen(
            [sys.executable, str(HERE / "status_notifier_watcher.py"),
             *([] if host else ["--no-host"]), *(["--refuse-items"] if refuse_items else [])],
            env=dict(os.environ, **desktop.env), stdout=subprocess.PIPE, text=True)
        self.events = harness.EventLog("the watcher", self.process.stdout)
        self.wait("ready")

    def wait(self, kind, where=lambda event: True, timeout=30):
        return self.events.wait(kind, where, timeout)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)  # one that was made to stick
            self.process.terminate()
            self.process.wait(timeout=10)
        self.events.join()
        self.process.stdout.close()


class TrayItem:
    """The program's StatusNotifierItem and its dbusmenu, seen as a tray host sees them."""

    def __init__(self, bus, registration):
        service = registration["service"]
        if service.startswith("/"):
            self.service, self.path = registration["sender"], service
        else:
            self.service, self.path = service, "/StatusNotifierItem"
        self.bus = bus
        self.item = bus.get_object(self.service, self.path, introspect=False)

    def prop(self, name):
        return self.item.Get(ITEM, name, dbus_interface=PROPERTIES, timeout=CALL_TIMEOUT)

    def call(self, method, *arguments):
        # The item answers after its handler has run, so the reply marks that point.
        getattr(self.item, method)(*arguments, dbus_interface=ITEM, timeout=CALL_TIMEOUT)

    def menu(self):
        return self.bus.get_object(self.service, self.prop("Menu"), introspect=False)

    def menu_entries(self):
        """The top level of the menu: [(id, properties, children)], in order."""
        _, (_, _, children) = self.menu().GetLayout(
            dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"), dbus_interface=MENU,
            timeout=CALL_TIMEOUT)
        return [(int(entry[0]), dict(entry[1]), list(entry[2])) for entry in children]

    def menu_id(self, label):
        for entry_id, properties, _ in self.menu_entries():
            if properties.get("label") == label:
                return entry_id
        raise AssertionError(f"no menu entry {label!r}")

    def click_menu(self, label, wait_for_reply=True):
        entry_id = self.menu_id(label)
        self.menu().Event(dbus.Int32(entry_id), "clicked", dbus.Int32(0, variant_level=1),
                          dbus.UInt32(0), dbus_interface=MENU, signature="isvu",
                          timeout=CALL_TIMEOUT, ignore_reply=not wait_for_reply)
        self.bus.flush()

    def on_bus(self):
        return bool(self.bus.name_has_owner(self.service))


def stderr_of(program):
    return program.stderr_path.read_text(errors="replace")


def contrast(rgb, other):
    def luminance(colour):
        channels = []
        for value in colour:
            c = value / 255
            channels.append(c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4)
        return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2]
    high, low = sorted((luminance(rgb), luminance(other)), reverse=True)
    return (high + 0.05) / (low + 0.05)


class TrayTest(EndToEndTest):

    def setUp(self):
        super().setUp()
        self.bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(self.bus.close)

    def start_watcher(self):
        watcher = FakeWatcher(self.desktop)
        self.addCleanup(watcher.stop)
        return watcher

    def start_with_tray(self):
        """A watcher, then the program; returns the program, its window and its tray item."""
        watcher = self.start_watcher()
        program, window = self.start_and_wait()
        registration = watcher.wait("registered", lambda event: event["pid"] == program.pid)
        return program, window, TrayItem(self.bus, registration), watcher

    def assert_shown_and_focused(self, window):
        wait_until(lambda: self.windows.is_viewable(window), message="the window to show")
        wait_until(lambda: self.windows.active() == window, message="the window to take focus")

    def test_the_program_registers_its_item(self):
        program, window, item, watcher = self.start_with_tray()
        self.assertTrue(item.on_bus())
        owner_pid = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus") \
            .GetConnectionUnixProcessID(item.service, dbus_interface="org.freedesktop.DBus")
        self.assertEqual(int(owner_pid), program.pid)
        self.assertEqual(str(item.prop("Status")), "Active")
        _, _, tooltip_title, tooltip_text = item.prop("ToolTip")
        self.assertEqual(str(tooltip_title), "Solvarinde Meet")
        self.assertEqual(str(tooltip_text), "")
        # A left click goes to the program, not to the menu.
        self.assertFalse(bool(item.prop("ItemIsMenu")))

    def test_the_image_is_the_figure_in_a_colour_for_light_and_dark_panels(self):
        program, window, item, watcher = self.start_with_tray()
        width, height, figure = png_rgba.read_rgba(str(ROOT / "icons" / "tray.png"))
        pixmaps = {(int(w), int(h)): bytes(data) for w, h, data in item.prop("IconPixmap")}
        self.assertIn((64, 64), pixmaps, f"sizes offered: {sorted(pixmaps)}")
        argb = pixmaps[(64, 64)]
        # The 64 by 32 figure, centred in a square; its alpha is kept as drawn.
        top = (64 - height) // 2
        drawn = 0
        for y in range(64):
            for x in range(width):
                alpha, red, green, blue = argb[(y * 64 + x) * 4:(y * 64 + x) * 4 + 4]
                inside = top <= y < top + height
                expected = figure[((y - top) * width + x) * 4 + 3] if inside else 0
                self.assertLessEqual(abs(alpha - expected), 1, f"alpha at {x},{y}")
                if alpha >= 128:
                    drawn += 1
                    for panel in ((255, 255, 255), (0, 0, 0)):
                        self.assertGreaterEqual(contrast((red, green, blue), panel), 3.0,
                                                f"pixel {x},{y} on panel {panel}")
        self.assertGreater(drawn, 200)

    def test_activate_hides_a_visible_window_and_shows_a_hidden_one(self):
        program, window, item, watcher = self.start_with_tray()
        for round_ in range(2):
            with self.subTest(round=round_):
                item.call("Activate", dbus.Int32(0), dbus.Int32(0))
                self.windows.wait_hidden(window)
                item.call("Activate", dbus.Int32(0), dbus.Int32(0))
                self.assert_shown_and_focused(window)
        self.assertTrue(program.alive())

    def test_the_menu_lists_show_hide_start_at_login_then_quit(self):
        program, window, item, watcher = self.start_with_tray()
        entries = item.menu_entries()
        self.assertEqual([str(properties.get("label")) for _, properties, _ in entries],
                         ["Show / hide", "Start at login", "Quit Solvarinde"])
        for entry_id, properties, children in entries:
            label = str(properties.get("label"))
            with self.subTest(entry=label):
                self.assertEqual(children, [])
                self.assertTrue(bool(properties.get("enabled", True)))
                self.assertTrue(bool(properties.get("visible", True)))
                self.assertEqual(str(properties.get("type", "standard")), "standard")
                for absent in ("children-display", "shortcut"):
                    self.assertNotIn(absent, properties)
                if label == "Start at login":
                    # Checkable, and unchecked in a HOME with no autostart entry.
                    self.assertEqual(str(properties.get("toggle-type")), "checkmark")
                    self.assertEqual(int(properties.get("toggle-state")), 0)
                else:
                    self.assertNotIn("toggle-type", properties)

    def test_show_hide_in_the_menu_toggles_like_a_left_click(self):
        program, window, item, watcher = self.start_with_tray()
        item.click_menu("Show / hide")
        self.windows.wait_hidden(window)
        item.click_menu("Show / hide")
        self.assert_shown_and_focused(window)

    def test_quit_ends_the_process_with_0(self):
        for hidden in (False, True):
            with self.subTest(hidden=hidden):
                program, window, item, watcher = self.start_with_tray()
                if hidden:
                    item.call("Activate", dbus.Int32(0), dbus.Int32(0))
                    self.windows.wait_hidden(window)
                item.click_menu("Quit Solvarinde", wait_for_reply=False)
                self.assertEqual(program.wait(timeout=30), 0)
                self.assertNotIn("Failed to setup app", stderr_of(program))
                watcher.stop()

    def test_other_tray_requests_do_not_toggle(self):
        program, window, item, watcher = self.start_with_tray()
        requests = [
            ("ContextMenu", (dbus.Int32(0), dbus.Int32(0))),
            ("SecondaryActivate", (dbus.Int32(0), dbus.Int32(0))),
            ("Scroll", (dbus.Int32(120), "vertical")),
        ]

        def toggle(to_hidden):
            item.call("Activate", dbus.Int32(0), dbus.Int32(0))
            if to_hidden:
                self.windows.wait_hidden(window)
            else:
                self.assert_shown_and_focused(window)

        # A left click handled after each request toggles from where the window was: had the
        # request toggled it, the window would go the other way, here or at the click after.
        for hidden in (False, True):
            if hidden:
                toggle(to_hidden=True)
            for method, arguments in requests:
                with self.subTest(method=method, hidden=hidden):
                    item.call(method, *arguments)
                    toggle(to_hidden=not hidden)
                    toggle(to_hidden=hidden)
        toggle(to_hidden=False)
        self.assertTrue(program.alive())

    def test_closing_the_window_ends_the_process_and_removes_the_item(self):
        program, window, item, watcher = self.start_with_tray()
        self.assertTrue(item.on_bus())
        self.windows.close(window)
        self.assertEqual(program.wait(timeout=30), 0)
        watcher.wait("unregistered", lambda event: event["service"] == item.service
                     or event["service"] == item.path)
        wait_until(lambda: not item.on_bus(), message="the tray item to leave the bus")


class NoTrayHostTest(EndToEndTest):

    def test_without_a_watcher_the_program_runs_and_quits_normally(self):
        bus = dbus.bus.BusConnection(self.desktop.env["DBUS_SESSION_BUS_ADDRESS"])
        self.addCleanup(bus.close)
        self.assertFalse(bus.name_has_owner("org.kde.StatusNotifierWatcher"))
        program, window = self.start_and_wait()
        self.assertTrue(self.windows.is_viewable(window))
        self.assertTrue(program.alive())
        self.windows.close(window)
        self.assertEqual(program.wait(timeout=30), 0)
        self.assertNotIn("Failed to setup app", stderr_of(program))


if __name__ == "__main__":
    harness.main()
