#!/usr/bin/env python3
"""A two-party video call on loopback: the program on each rendering path against Debian's
chromium --app, one subject at a time in the same private desktop.

The service's page (call_page.html) holds both parties: each sends the fake camera and microphone
to the other through its own RTCPeerConnection, and both remote videos and the local preview are
drawn. Once both remote videos play, the call settles for a few seconds; then each subject's
process-tree CPU is sampled over three windows, with the share of Mesa's llvmpipe threads, the
main thread's CPU, the page's frame rate (requestAnimationFrame on its main thread) and the
remote video frames presented per second. Prints each window, the medians and each path's ratio
to chromium --app.

Usage: bench_call.py --build DIR [--windows N] [--window-seconds S] [--settle-seconds S]
The fake service listens on the port of the build's SERVICE_BASE_URL.
"""

import argparse
import json
import os
import pathlib
import shutil
import signal
import statistics
import sys
import time

import bench_desktop
import harness  # on the path that bench_desktop puts the test harness on

HERE = pathlib.Path(__file__).resolve().parent
FAKE_DEVICES = "--use-fake-device-for-media-stream"
TICKS_PER_S = os.sysconf("SC_CLK_TCK")
GOAL = 1.15


def thread_ticks(root):
    """CPU ticks of the process tree: (all, llvmpipe threads, the root's main thread)."""
    total = llvmpipe = main = 0
    for pid in bench_desktop.process_tree(root):
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tasks:
            try:
                stat = pathlib.Path(f"/proc/{pid}/task/{tid}/stat").read_text()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            ticks = int(fields[11]) + int(fields[12])
            total += ticks
            if name.startswith("llvmpipe"):
                llvmpipe += ticks
            if int(tid) == pid == root:
                main += ticks
    return total, llvmpipe, main


def rates(ticks, start, end):
    """Frames per second between the first tick at or after `start` and the last before `end`:
    (requestAnimationFrame, remote video frames)."""
    inside = [(at, values) for at, values in ticks if start <= at <= end]
    if len(inside) < 2:
        return None, None
    (_, first), (_, last) = inside[0], inside[-1]
    seconds = (last["at"] - first["at"]) / 1000
    return (last["raf"] - first["raf"]) / seconds, (last["frames"] - first["frames"]) / seconds


class Ticks:
    """The page's once-a-second counts, with their arrival times (time.monotonic())."""

    def __init__(self, service):
        self.seen = []

        def answer(request):
            if request.params.get("name", [""])[0] == "tick":
                self.seen.append((time.monotonic(), json.loads(request.params["value"][0])))
            return 204, [], b""
        service.set_route("/report", answer)


def measure(name, argv_for, env, desktop, service, options):
    """The subject's windows; `argv_for(home)` is its command line on its own new HOME."""
    home = harness.Home()
    program = None
    try:
        argv = argv_for(home)
        service.reset()
        ticks = Ticks(service)
        program = harness.Program(desktop, home, *argv[1:], program=argv[0], extra_env=env)
        settled = json.loads(service.wait_report("call", timeout=120))
        if "error" in settled:
            raise RuntimeError(f"{name}: the call failed: {settled['error']}")
        time.sleep(options.settle_seconds)
        root = bench_desktop.main_process(program.pid)
        windows = []
        for _ in range(options.windows):
            started = time.monotonic()
            before = thread_ticks(root)
            time.sleep(options.window_seconds)
            after = thread_ticks(root)
            ended = time.monotonic()
            seconds = ended - started
            raf, frames = rates(list(ticks.seen), started, ended)
            cores = [(b - a) / TICKS_PER_S / seconds for a, b in zip(before, after)]
            windows.append({"cpu": cores[0], "llvmpipe": cores[1], "main": cores[2],
                            "raf": raf, "frames": frames})
            print(f"  {name}: {cores[0]:.2f} cores (llvmpipe {cores[1]:.2f}, main thread "
                  f"{cores[2]:.2f}), {raf or 0:.1f} frames/s, {frames or 0:.1f} video frames/s",
                  file=sys.stderr, flush=True)
        return windows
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
    options = parser.parse_args()

    build = options.build.resolve()
    base, port = bench_desktop.service_base_of(build)
    program_bin = str(build / "src/app/solvarinde-meet")
    fake = {"QTWEBENGINE_CHROMIUM_FLAGS": FAKE_DEVICES, "SOLVARINDE_MEET_RENDERING": None}
    subjects = [
        ("program, software", lambda home: [program_bin, "--rendering=software"], fake),
        ("program, gpu", lambda home: [program_bin, "--rendering=gpu"], fake),
    ]
    chromium = shutil.which("chromium")
    if chromium is None:
        sys.exit("bench_call.py: chromium is not installed (apt-get install chromium)")
    # Closed-network flags, fake devices that need no question, and its sandbox only as root.
    # Its window as large as the program's (1280 by 800): the call draws the same pixels.
    profile_flags = [*bench_desktop.PEER_FLAGS, FAKE_DEVICES, "--use-fake-ui-for-media-stream",
                     "--autoplay-policy=no-user-gesture-required", "--window-size=1280,800"]
    if os.geteuid() == 0:
        profile_flags.append("--no-sandbox")

    desktop = harness.Desktop()
    service = None
    results = {}
    try:
        service = harness.FakeService(port=port)
        if getattr(service, "server", None) is not None:
            service.server.handle_error = lambda request, address: None
        service.set_page("/", (HERE / "call_page.html").read_text())
        subjects.append(("chromium --app", lambda home: [
            chromium, f"--user-data-dir={home.path / 'chromium-profile'}", *profile_flags,
            f"--app={base}/"], {}))
        for name, argv_for, env in subjects:
            results[name] = measure(name, argv_for, env, desktop, service, options)
    finally:
        if service is not None:
            service.close()
        desktop.close()

    print(f"\nA two-party call on loopback, fake camera and microphone both ways; "
          f"{options.windows} windows of {options.window_seconds:g} s from "
          f"{options.settle_seconds:g} s after the call settled (medians, min–max)")
    header = (f"{'subject':<20}{'CPU (cores)':<22}{'llvmpipe (cores)':<20}"
              f"{'main thread (cores)':<22}{'frames/s':<18}{'video frames/s':<18}ratio to chromium")
    print(header)
    print("-" * len(header))
    peer = statistics.median(w["cpu"] for w in results["chromium --app"])
    for name, windows in results.items():
        def column(key, digits=2):
            values = [w[key] for w in windows if w[key] is not None]
            if not values:
                return "—"
            return (f"{statistics.median(values):.{digits}f} "
                    f"({min(values):.{digits}f}–{max(values):.{digits}f})")
        cpu = statistics.median(w["cpu"] for w in windows)
        print(f"{name:<20}{column('cpu'):<22}{column('llvmpipe'):<20}{column('main'):<22}"
              f"{column('raf', 1):<18}{column('frames', 1):<18}{cpu / peer:.2f}×")
    print()
    for name in ("program, software", "program, gpu"):
        cpu = statistics.median(w["cpu"] for w in results[name])
        verdict = "met" if cpu <= GOAL * peer else "not met"
        print(f"  call CPU, {name}/chromium --app: {cpu / peer:.2f}×  goal ≤ {GOAL:.2f}×  "
              f"{verdict}")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
