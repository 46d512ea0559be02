#!/usr/bin/env python3
"""Screen sharing on Wayland: the program against Debian's chromium --app, one subject at a time
in the same headless sway session, with the same fake ScreenCast portal and PipeWire source
(the end-to-end tests' setup: real pipewire and wireplumber, a 1920x1080 source that changes at
every frame, at 30 frames/s, and paints the time into each frame).

Each subject's page (share_page.html) shares the screen at 30 and then at 15 frames/s into a
second peer connection on loopback and reads the peer's decoded frames. After the share settles,
three windows measure the subject's process-tree CPU (everything it adds, the program's capture
thread included; the portal and PipeWire serve both alike and are not counted), the frames per
second reaching the peer, their size, and the delay from the source painting a frame to the
peer's page reading it. With --no-peer the page reads the shared track itself: the delay from
the source to the page. Prints each window, the medians and the ratios to chromium.

Runs as root (the session runs as another user, as the wayland test stage does).
Usage: bench_share.py --build DIR [--windows N] [--window-seconds S] [--settle-seconds S]
                      [--no-peer]
The fake service listens on the port of the build's SERVICE_BASE_URL.
"""

import argparse
import os
import pathlib
import shutil
import signal
import statistics
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
RATES = (30, 15)
CPU_GOALS = {30: 1.3, 15: 1.2}
FRAMES_GOAL = 0.95
DELAY_GOAL_MS = 50
TICKS_PER_S = os.sysconf("SC_CLK_TCK")


def measure(name, argv_for, rate, setup, options):
    """The subject's windows at `rate`; `argv_for(home)` is its command line."""
    import bench_call
    import bench_desktop
    import harness
    desktop, service, windows, control, keyboards = setup
    home = harness.Home()
    program = None
    # A seat keyboard of its own for each subject: the keys typed for the program come from a
    # virtual keyboard of their own, whose keymap, once it is gone, leaves the seat with one
    # that Debian's chromium crashes on as its window maps.
    keyboards[0].terminate()
    keyboards[0].wait(timeout=10)
    keyboards[0] = windows.keyboard()
    try:
        service.reset()
        control("Reset")
        control("SetSource", "moving")
        service.set_page("/", (HERE / "share_page.html").read_text().replace(
            "Number(location.hash.slice(1))", str(rate)).replace(
            "var peer = true;", f"var peer = {'false' if options.no_peer else 'true'};"))
        ticks = bench_call.Ticks(service)
        program = harness.Program(desktop, home, *argv_for(home)[1:], program=argv_for(home)[0])
        if name == "program":
            # The program's own question, then the portal (which picks at once).
            question = windows.wait_visible(title="Share screen( — .*)?", pid=program.pid,
                                            timeout=60)
            windows.activate(question)
            harness.wait_until(lambda: windows.active() == question,
                               message="the question to take the focus")
            desktop.run("wtype", "-M", "alt", "s", "-m", "alt")
        shared = service.wait_report("shared", timeout=60)
        if "error" in shared:
            raise RuntimeError(f"{name}: the share failed: {shared}")
        print(f"  {name} at {rate}/s: shared, {shared}", file=sys.stderr, flush=True)
        time.sleep(options.settle_seconds)
        root = bench_desktop.main_process(program.pid)
        results = []
        for _ in range(options.windows):
            started = time.monotonic()
            before = bench_call.thread_ticks(root)[0]
            time.sleep(options.window_seconds)
            after = bench_call.thread_ticks(root)[0]
            ended = time.monotonic()
            inside = [values for at, values in list(ticks.seen) if started <= at <= ended]
            if len(inside) < 2:
                raise RuntimeError(f"{name}: the page reported nothing in a window")
            seconds = (inside[-1]["at"] - inside[0]["at"]) / 1000
            # A subject whose peer gets nothing shows 0 frames/s, and no size or delay.
            frames = (inside[-1]["frames"] - inside[0]["frames"]) / seconds
            delays = [d for values in inside[1:] for d in values["delays"]]
            sizes = "/".join(sorted({s for values in inside for s in values["sizes"]}))
            window = {"cpu": (after - before) / TICKS_PER_S / (ended - started),
                      "frames": frames, "sizes": sizes,
                      "delay": statistics.median(delays) if delays else None}
            results.append(window)
            print(f"  {name} at {rate}/s: {window['cpu']:.2f} cores, {frames:.1f} frames/s at "
                  f"the page's reader at {sizes}, delay {window['delay']} ms", file=sys.stderr,
                  flush=True)
        return results
    finally:
        if program is not None:
            program.stop()
        home.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--windows", type=int, default=3)
    parser.add_argument("--window-seconds", type=float, default=15.0)
    parser.add_argument("--settle-seconds", type=float, default=5.0)
    parser.add_argument("--no-peer", action="store_true",
                        help="read the shared track itself: the delay from the source to the page")
    options = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("bench_share.py: needs root, to run sway and the subjects as another user")
    build = options.build.resolve()
    source = next((path for path in (build / "bench/desktop/bench_screen_source",
                                     build / "tests/e2e/screen_source") if path.exists()), None)
    if source is None:
        sys.exit("bench_share.py: the build has no screen source")
    chromium = shutil.which("chromium")
    if chromium is None:
        sys.exit("bench_share.py: chromium is not installed (apt-get install chromium)")
    base = next(line.partition("=")[2] for line in (build / "CMakeCache.txt").read_text()
                .splitlines() if line.startswith("SERVICE_BASE_URL:"))
    port = int(base.rpartition(":")[2])
    # The test harness reads these as it is imported (bench_desktop imports it).
    os.environ.update({"E2E_DESKTOP": "wayland", "E2E_SERVICE_PORT": str(port),
                       "SCREEN_SOURCE_BIN": str(source),
                       "SOLVARINDE_MEET_BIN": str(build / "src/app/solvarinde-meet")})
    sys.path.insert(0, str(HERE))
    import bench_desktop
    import dbus
    import harness
    import test_wayland_screen_sharing as sharing

    class Session(sharing.WaylandScreenSharingTest):
        """What the end-to-end test class sets up: the desktop, PipeWire, the portal."""
        cleanups = []

        @classmethod
        def addClassCleanup(cls, function, *arguments):
            cls.cleanups.append((function, arguments))

    desktop = harness.make_desktop()
    Session.desktop = desktop
    service = bus = None
    keyboards = []
    results = {}
    try:
        windows = harness.make_windows(desktop)
        Session.start_pipewire()
        service = harness.FakeService(port=port)
        bus = dbus.bus.BusConnection(desktop.env["DBUS_SESSION_BUS_ADDRESS"])

        def control(method, *arguments):
            portal = bus.get_object(sharing.PORTAL, sharing.PORTAL_PATH)
            return getattr(portal, method)(*arguments, dbus_interface="test.FakeScreenCast")
        keyboards.append(windows.keyboard())
        setup = (desktop, service, windows, control, keyboards)
        flags = [*bench_desktop.PEER_FLAGS, "--ozone-platform=wayland",
                 "--enable-features=WebRTCPipeWireCapturer", "--use-fake-ui-for-media-stream",
                 "--window-size=1280,800"]
        subjects = [
            ("program", lambda home: [str(build / "src/app/solvarinde-meet")]),
            ("chromium --app", lambda home: [
                chromium, f"--user-data-dir={home.path / 'chromium-profile'}", *flags,
                f"--app={base}/"]),
        ]
        for rate in RATES:
            for name, argv_for in subjects:
                try:
                    results[(name, rate)] = measure(name, argv_for, rate, setup, options)
                except (AssertionError, RuntimeError) as error:
                    # Its row says so; the other subject's figures still count.
                    print(f"  {name} at {rate}/s: no share: {error}", file=sys.stderr,
                          flush=True)
                    results[(name, rate)] = []
    finally:
        for keyboard in keyboards:
            keyboard.terminate()
            keyboard.wait(timeout=10)
        if bus is not None:
            bus.close()
        if service is not None:
            service.close()
        desktop.close()
        for function, arguments in Session.cleanups:
            function(*arguments)

    def median(name, rate, key):
        values = [w[key] for w in results[(name, rate)] if w[key] is not None]
        return statistics.median(values) if values else float("nan")

    def ratio(value, of):
        return value / of if of == of and of else float("nan")

    def spread(name, rate, key, digits):
        values = [w[key] for w in results[(name, rate)] if w[key] is not None]
        return (f"{statistics.median(values):.{digits}f} ({min(values):.{digits}f}–"
                f"{max(values):.{digits}f})") if values else "—"
    print(f"\nScreen sharing into a loopback peer, a 1920x1080 source changing at every frame; "
          f"{options.windows} windows of {options.window_seconds:g} s (medians, min–max)")
    read_at = "the page" if options.no_peer else "the peer"
    header = (f"{'subject':<16}{'rate':<6}{'CPU (cores)':<20}{'frames/s at ' + read_at:<24}"
              f"{'size':<12}{'delay (ms)':<18}{'CPU /chromium':<15}frames /chromium")
    print(header)
    print("-" * len(header))
    for (name, rate), windows_of in results.items():
        sizes = ", ".join(sorted({w["sizes"] for w in windows_of})) or "no share"
        cpu_ratio = ratio(median(name, rate, "cpu"), median("chromium --app", rate, "cpu"))
        frames_ratio = ratio(median(name, rate, "frames"), median("chromium --app", rate,
                                                                  "frames"))
        print(f"{name:<16}{rate:<6}{spread(name, rate, 'cpu', 2):<20}"
              f"{spread(name, rate, 'frames', 1):<24}{sizes:<12}"
              f"{spread(name, rate, 'delay', 0):<18}{cpu_ratio:<15.2f}{frames_ratio:.2f}")
    print()
    def verdict(met, value):
        return "not judged" if value != value else ("met" if met else "not met")
    for rate in RATES:
        cpu = ratio(median("program", rate, "cpu"), median("chromium --app", rate, "cpu"))
        frames = ratio(median("program", rate, "frames"), median("chromium --app", rate,
                                                                 "frames"))
        print(f"  at {rate}/s: CPU {cpu:.2f}× chromium, goal ≤ {CPU_GOALS[rate]:.1f}×: "
              f"{verdict(cpu <= CPU_GOALS[rate], cpu)}; frames at {read_at} "
              f"{frames:.2f}× chromium, goal ≥ {FRAMES_GOAL}×: "
              f"{verdict(frames >= FRAMES_GOAL, frames)}")
    delay = median("program", 30, "delay")
    print(f"  median delay from the source to the page at 30/s: {delay:.0f} ms, goal ≤ "
          f"{DELAY_GOAL_MS} ms: {'met' if delay <= DELAY_GOAL_MS else 'not met'}")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
