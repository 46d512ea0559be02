#!/usr/bin/env python3
"""Where start-up goes: the bare view of bench_desktop.py, loading the service directly, through
a first document that has nothing but the start page's refresh directive, and through the start
page itself. Both pages come from the view's own qrc: scheme, as the program's start page comes
from its asset scheme.

For each, the medians of exec → service page requested, requested → loaded (the load beacon's
arrival), and where the service page's own clock puts its response, its DOM, its load event and
the beacon's sending, all from the arrival of its request; and the CPU time of the view's main
thread from exec to the beacon.

Each start is the first on a new HOME, or with --next-start the second: the first, not measured,
leaves the profile and the GL driver's cache of compiled shaders on disk, as the next start finds
them.

Usage: start_up_parts.py --build DIR [--runs N] [--next-start]   (DIR as for bench_desktop.py)
"""

import argparse
import json
import os
import pathlib
import signal
import statistics
import sys
import time

import bench_desktop
import harness  # on the path that bench_desktop puts the test harness on

# The service page: its navigation timing goes in the beacon, sent a turn after the load event.
TIMED_PAGE = """<!doctype html><html lang="en"><meta charset="utf-8"><title>Fake meeting</title>
<h1>Fake meeting</h1><p>A static page.</p>
<script>
addEventListener("load", function () {
  setTimeout(function () {
    var timing = performance.getEntriesByType("navigation")[0].toJSON();
    timing.timeOrigin = performance.timeOrigin;
    timing.sent = Date.now();
    fetch("/loaded", {method: "POST", keepalive: true, body: JSON.stringify(timing)})
        .catch(function () {});
  }, 0);
});
</script></html>"""
# Points of the page's clock, in ms after its request arrived at the service.
PAGE_POINTS = (("responseEnd", "response end"), ("domInteractive", "DOM interactive"),
               ("loadEventStart", "load event"), ("sent", "beacon sent"))


def subjects(base):
    return {"direct": f"{base}/",
            "first document": "qrc:/bench/first_document.html",
            "start page": "qrc:/bench/start.html"}


class Service:
    """The fake service's two routes, with the wall-clock arrival of each request."""

    def __init__(self, service):
        self.arrivals = bench_desktop.Arrivals()
        self.requested_at = None
        service.set_route("/", self._page)
        service.set_route("/loaded", self._beacon)

    def _page(self, request):
        self.requested_at = time.time()
        self.arrivals.note("service-page", request)
        return 200, [("Content-Type", "text/html; charset=utf-8")], TIMED_PAGE.encode()

    def _beacon(self, request):
        self.arrivals.note("loaded", request)
        return 204, [], b""


def main_thread_cpu_ms(pid):
    ticks = bench_desktop.stat_ticks(f"/proc/{pid}/task/{pid}/stat")
    return ticks * 1000.0 / os.sysconf("SC_CLK_TCK")


def one_start(desktop, service, binary, address, record, next_start):
    home = harness.Home()
    program = None
    try:
        if next_start:
            # A first start, not measured, leaves the profile and the shader caches on disk.
            started = time.monotonic()
            program = harness.Program(desktop, home, address, program=binary)
            service.arrivals.wait("loaded", started)
            time.sleep(1.0)
            program.stop()
            program = None
        started = time.monotonic()
        program = harness.Program(desktop, home, address, program=binary)
        requested, _ = service.arrivals.wait("service-page", started)
        loaded, beacon = service.arrivals.wait("loaded", started)
        record("main thread CPU, exec → beacon (ms)", main_thread_cpu_ms(program.pid))
        record("exec → service page requested (ms)", (requested - started) * 1000)
        record("requested → beacon arrived (ms)", (loaded - requested) * 1000)
        record("exec → beacon arrived (ms)", (loaded - started) * 1000)
        timing = json.loads(beacon.body)
        origin = timing["timeOrigin"]
        arrived = service.requested_at * 1000
        for key, name in PAGE_POINTS:
            at = timing[key] if key == "sent" else origin + timing[key]
            record(f"requested → {name}, page clock (ms)", at - arrived)
        # The figures are taken; the view's own first frame, which direct draws only after its
        # load, is let to end before the view is stopped.
        time.sleep(1.0)
    finally:
        if program is not None:
            program.stop()
        home.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--next-start", action="store_true",
                        help="measure each view's second start on the same HOME")
    options = parser.parse_args()
    build = options.build.resolve()
    base, port = bench_desktop.service_base_of(build)
    binary = str(build / "bench/desktop/bench_bare_view")
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary} is missing: build with -DBUILD_BENCHMARKS=ON")

    addresses = subjects(base)
    results = {name: {} for name in addresses}
    desktop = harness.Desktop()
    fake = None
    try:
        fake = harness.FakeService(port=port)
        service = Service(fake)
        names = list(addresses)
        for run in range(options.runs):
            # A different order each run, so that no subject always goes first.
            for name in names[run % len(names):] + names[:run % len(names)]:
                print(f"run {run + 1}/{options.runs}: {name}", file=sys.stderr, flush=True)
                one_start(desktop, service, binary, addresses[name],
                          lambda measure, value, name=name:
                          results[name].setdefault(measure, []).append(value),
                          options.next_start)
    finally:
        if fake is not None:
            fake.close()
        desktop.close()

    measures = list(results["direct"])
    width = max(len(measure) for measure in measures) + 2
    which = "second starts on the same HOME" if options.next_start else "first starts"
    print(f"{options.runs} runs of the bare view, {which}; medians (min–max)")
    print(f"{'measure':<{width}}" + "".join(f"{name:<24}" for name in names))
    for measure in measures:
        print(f"{measure:<{width}}" + "".join(
            f"{bench_desktop.spread_text(results[name][measure]):<24}" for name in names))
    direct = statistics.median(results["direct"]["exec → beacon arrived (ms)"])
    for name in names[1:]:
        ratio = statistics.median(results[name]["exec → beacon arrived (ms)"]) / direct
        print(f"exec → beacon arrived, {name}/direct: {ratio:.2f}×")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
