#!/usr/bin/env python3
"""A two-party video call on loopback: the program on each rendering path against the bare
engine (bench_bare_view on the software path's settings) and Debian's chromium --app, one subject
at a time in the same private desktop.

The service's page (call_page.html) holds both parties: each sends the fake camera and microphone
to the other through its own RTCPeerConnection, and both remote videos and the local preview are
drawn. Once both remote videos play at the camera's size (or after a minute), the call settles
for a few seconds; then each subject's process-tree CPU is sampled over three windows, with the
share of Mesa's llvmpipe threads, the main thread's CPU, the page's frame rate
(requestAnimationFrame on its main thread), the remote video frames presented per second and the
size the remote videos arrived in. Prints each window, the medians and each subject's ratio to
chromium --app and to the bare view.

With --natural-size the page draws both remote videos at the size they arrive in, side by side
from the window's corner, and no preview: no frame is scaled.

Usage: bench_call.py --build DIR [--windows N] [--window-seconds S] [--settle-seconds S]
                     [--natural-size]
The fake service listens on the port of the build's SERVICE_BASE_URL.
"""

import argparse
import collections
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
# The program's software path, given to the bare view from outside.
SOFTWARE_PATH = {"QT_QUICK_BACKEND": "software",
                 "QTWEBENGINE_CHROMIUM_FLAGS":
                     f"{FAKE_DEVICES} --disable-gpu --disable-gpu-compositing"}


def process_kind(pid):
    """The engine's name for a process of the tree ("renderer", "gpu-process", …), or "browser"
    for the one that runs the window."""
    try:
        # The engine's children rewrite their command line into one string.
        arguments = pathlib.Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").split()
    except OSError:
        return "?"
    for argument in arguments:
        if argument.startswith(b"--type="):
            return argument[len(b"--type="):].decode(errors="replace")
    return "browser"


def thread_ticks(root):
    """CPU ticks of the process tree: (all, llvmpipe threads, the root's main thread, and each
    thread name's within each kind of process, as {"renderer: ThreadPoolForeg": ticks})."""
    total = llvmpipe = main = 0
    by_thread = collections.Counter()
    for pid in bench_desktop.process_tree(root):
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        kind = process_kind(pid)
        for tid in tasks:
            try:
                stat = pathlib.Path(f"/proc/{pid}/task/{tid}/stat").read_text()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            ticks = int(fields[11]) + int(fields[12])
            total += ticks
            by_thread[f"{kind}: {name}"] += ticks
            if name.startswith("llvmpipe"):
                llvmpipe += ticks
            if int(tid) == pid == root:
                main += ticks
    return total, llvmpipe, main, by_thread


def rates(ticks, start, end):
    """Frames per second between the first tick at or after `start` and the last before `end`,
    and the remote videos' sizes over that time: (requestAnimationFrame, remote video frames,
    sizes)."""
    inside = [(at, values) for at, values in ticks if start <= at <= end]
    if len(inside) < 2:
        return None, None, "?"
    (_, first), (_, last) = inside[0], inside[-1]
    seconds = (last["at"] - first["at"]) / 1000
    sizes = sorted({size for _, values in inside for size in values["sizes"]})
    return ((last["raf"] - first["raf"]) / seconds, (last["frames"] - first["frames"]) / seconds,
            "/".join(sizes))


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
        settled = json.loads(service.wait_report("call", timeout=180))
        if "error" in settled:
            raise RuntimeError(f"{name}: the call failed: {settled['error']}")
        print(f"  {name}: settled, remote videos {' and '.join(settled['sizes'])}",
              file=sys.stderr, flush=True)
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
            raf, frames, sizes = rates(list(ticks.seen), started, ended)
            cores = [(b - a) / TICKS_PER_S / seconds for a, b in zip(before[:3], after[:3])]
            threads = {name: (ticks_after - before[3][name]) / TICKS_PER_S / seconds
                       for name, ticks_after in after[3].items()}
            windows.append({"cpu": cores[0], "llvmpipe": cores[1], "main": cores[2],
                            "raf": raf, "frames": frames, "sizes": sizes, "threads": threads})
            print(f"  {name}: {cores[0]:.2f} cores (llvmpipe {cores[1]:.2f}, main thread "
                  f"{cores[2]:.2f}), {raf or 0:.1f} frames/s, {frames or 0:.1f} video frames/s "
                  f"at {sizes}", file=sys.stderr, flush=True)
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
    parser.add_argument("--natural-size", action="store_true",
                        help="draw the remote videos unscaled and no preview")
    options = parser.parse_args()

    build = options.build.resolve()
    base, port = bench_desktop.service_base_of(build)
    program_bin = str(build / "src/app/solvarinde-meet")
    fake = {"QTWEBENGINE_CHROMIUM_FLAGS": FAKE_DEVICES, "SOLVARINDE_MEET_RENDERING": None}
    bare_bin = str(build / "bench/desktop/bench_bare_view")
    subjects = [
        ("program, software", lambda home: [program_bin, "--rendering=software"], fake),
        ("program, gpu", lambda home: [program_bin, "--rendering=gpu"], fake),
        ("bare view, software", lambda home: [bare_bin, "--grant-media", f"{base}/"],
         SOFTWARE_PATH),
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
        page = (HERE / "call_page.html").read_text()
        if options.natural_size:
            page = page.replace('<html lang="en">', '<html lang="en" class="natural">', 1)
        service.set_page("/", page)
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
          f"{options.settle_seconds:g} s after the call settled"
          f"{', videos unscaled' if options.natural_size else ''} (medians, min–max)")
    header = (f"{'subject':<22}{'CPU (cores)':<22}{'llvmpipe (cores)':<20}"
              f"{'main thread (cores)':<22}{'frames/s':<18}{'video frames/s':<18}"
              f"{'remote videos':<18}{'/chromium':<11}/bare view")
    print(header)
    print("-" * len(header))

    def median_cpu(name):
        return statistics.median(w["cpu"] for w in results[name])
    peer, bare = median_cpu("chromium --app"), median_cpu("bare view, software")
    for name, windows in results.items():
        def column(key, digits=2):
            values = [w[key] for w in windows if w[key] is not None]
            if not values:
                return "—"
            return (f"{statistics.median(values):.{digits}f} "
                    f"({min(values):.{digits}f}–{max(values):.{digits}f})")
        sizes = ", ".join(sorted({w["sizes"] for w in windows}))
        cpu = median_cpu(name)
        print(f"{name:<22}{column('cpu'):<22}{column('llvmpipe'):<20}{column('main'):<22}"
              f"{column('raf', 1):<18}{column('frames', 1):<18}{sizes:<18}"
              f"{cpu / peer:<11.2f}{cpu / bare:.2f}")
    print("\nThe busiest threads, by kind of process and thread name (cores, median of the "
          "windows):")
    for name, windows in results.items():
        names = {thread for w in windows for thread in w["threads"]}
        busiest = sorted(((statistics.median(w["threads"].get(thread, 0) for w in windows),
                           thread) for thread in names), reverse=True)[:5]
        print(f"  {name}: " + ", ".join(f"{thread} {cores:.3f}" for cores, thread in busiest))
    print()
    for name in ("program, software", "program, gpu"):
        cpu = median_cpu(name)
        verdict = "met" if cpu <= GOAL * peer else "not met"
        print(f"  call CPU, {name}/chromium --app: {cpu / peer:.2f}×  goal ≤ {GOAL:.2f}×  "
              f"{verdict}; /bare view on the software path: {cpu / bare:.2f}×")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
