#!/usr/bin/env python3
"""The main thread's pause for the heap's hand-back after the start page.

Runs bench_meet_pauses (the program with a watch on its main thread, main_thread_pauses.cpp)
in a private desktop against the loopback fake service, each run on a new HOME, and reads the
line it writes once the trim has run: how long the trim took, on which thread, and the longest
gap in the main thread's event loop over it (and, for scale, in the second before it). Prints
each run and the median and maximum.

Usage: bench_hand_back.py --build DIR [--runs N] [--demo-room] [--freed-heap-mib N]   (DIR as for bench_desktop.py)
"""

import argparse
import pathlib
import re
import statistics
import sys

import bench_desktop
import harness  # on the path that bench_desktop puts the test harness on

LINE = re.compile(r"\[bench\] trim: ([\d.]+) ms on (the main thread|another thread); longest "
                  r"main-thread gap over it ([\d.]+) ms, in the second before it ([\d.]+) ms")


def one_run(desktop, binary, freed_heap_mib):
    home = harness.Home()
    extra = {"BENCH_FREED_HEAP_MIB": str(freed_heap_mib)} if freed_heap_mib else {}
    program = harness.Program(desktop, home, program=str(binary), extra_env=extra)
    try:
        found = harness.wait_until(lambda: LINE.search(program.stderr()), timeout=60,
                                   message="the trim's line")
        return float(found[1]), found[2], float(found[3]), float(found[4])
    finally:
        program.stop()
        home.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--freed-heap-mib", type=int, default=0,
                        help="leave this much freed in the heap at start (BENCH_FREED_HEAP_MIB)")
    parser.add_argument("--demo-room", action="store_true",
                        help="the demo service's meeting room instead of a static page")
    options = parser.parse_args()
    binary = options.build / "bench" / "desktop" / "bench_meet_pauses"
    if not binary.exists():
        sys.exit(f"{binary} is missing: configure with -DBUILD_BENCHMARKS=ON and build it")
    _, port = bench_desktop.service_base_of(options.build)

    desktop = harness.Desktop()
    service = harness.FakeService(port=port)
    try:
        if options.demo_room:
            service.use_demo_room()
        else:
            service.set_page("/", bench_desktop.SERVICE_PAGE)
        runs = []
        for number in range(1, options.runs + 1):
            trim, thread, gap, before = one_run(desktop, binary, options.freed_heap_mib)
            runs.append((trim, gap, before))
            print(f"run {number}: trim {trim:.1f} ms on {thread}; longest main-thread gap over "
                  f"it {gap:.1f} ms (in the second before it {before:.1f} ms)", flush=True)
    finally:
        service.close()
        desktop.close()
    for index, name in enumerate(("trim (ms)", "main-thread gap over the trim (ms)",
                                  "main-thread gap in the second before (ms)")):
        values = [run[index] for run in runs]
        print(f"{name:<44} median {statistics.median(values):.1f}, max {max(values):.1f}")


if __name__ == "__main__":
    main()
