#!/usr/bin/env python3
"""How long a meeting page whose renderer was killed takes to come back by itself.

Runs the program in a private desktop against the loopback fake service, each run on a new HOME.
Once the service's page has loaded, its renderer gets SIGKILL, as from the kernel's
out-of-memory killer; the time runs from the kill to the service's receipt of the page's report
from its `load` event, the page loaded again. Prints each run, the median and the maximum. The
bare view and chromium --app have no figure here: neither loads a dead page again by itself
(chromium shows its error page with a Reload button).

Usage: bench_page_recovery.py --build DIR [--runs N]   (DIR as for bench_desktop.py)
"""

import argparse
import os
import pathlib
import signal
import statistics
import time

import bench_desktop
import harness  # on the path that bench_desktop puts the test harness on
from test_page_recovery import renderers

PAGE = """<!doctype html><title>Fake meeting</title><h1>Fake meeting</h1><script>
%s
addEventListener("load", function () { report("loaded", "1"); });
</script>""" % harness.REPORT_JS


def one_run(desktop, service, binary):
    service.reset()
    service.set_page("/", PAGE)
    home = harness.Home()
    program = harness.Program(desktop, home, program=str(binary))
    try:
        harness.wait_until(lambda: service.reports("loaded"), timeout=60,
                           message="the service's page")
        found = harness.wait_until(lambda: renderers(program.pid), message="the renderer")
        killed = time.monotonic()
        for pid in found:
            os.kill(pid, signal.SIGKILL)
        report = service.wait_for("/report", method=None, timeout=30,
                                  where=lambda r: r.params.get("name", [""])[0] == "loaded"
                                  and r.arrived > killed)
        return (report.arrived - killed) * 1000
    finally:
        program.stop()
        home.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    binary = options.build / "src" / "app" / "solvarinde-meet"
    _, port = bench_desktop.service_base_of(options.build)

    desktop = harness.Desktop()
    service = harness.FakeService(port=port)
    runs = []
    try:
        for number in range(1, options.runs + 1):
            runs.append(one_run(desktop, service, binary))
            print(f"run {number}: from the kill to the page loaded again {runs[-1]:.0f} ms",
                  flush=True)
    finally:
        service.close()
        desktop.close()
    print(f"from the kill to the page loaded again (ms): median {statistics.median(runs):.0f}, "
          f"max {max(runs):.0f}")


if __name__ == "__main__":
    main()
