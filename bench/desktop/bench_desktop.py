#!/usr/bin/env python3
"""Desktop benchmarks: the program, its baselines and its peer side by side, several runs each.

- program:  the program as built (its bridge measured with bench_meet_bridge, the same program
            with a timing page as its built-in start page);
- baseline: bench_bare_view, one QWebEngineView window on a persistent profile and nothing of the
            program, showing the program's start page first (its raw round trip: a bare web
            channel echo);
- direct:   the same bare view loading the service's address directly, with no start page: the
            engine's floor, which the goals are measured against;
- peer:     Debian's chromium --app=<url>, fresh profile, closed-network flags.

Everything runs in a private desktop (Xvfb, openbox, D-Bus) against a loopback fake service that
notes when requests arrive. Prints the median and spread (min-max) of every measure per subject,
the ratios to the baselines and the goals' ratios. The machine may be shared: the ratios are what
count.

Each subject's run starts it on a new HOME, as on the first start after installing, and at its
end once more on the same HOME, as the user's next start finds it: the profile, and the GL
driver's cache of compiled shaders, on disk.

With --rendering the program (and its bridge build) takes that rendering path; the bare views
keep the engine's default, OpenGL. With --service-delay-ms the service answers "/" that much
later, as a real one over TLS does: start-up is judged against that service, and only reported
on the bare loopback.

Usage: bench_desktop.py --build DIR [--runs N] [--idle-seconds S] [--later K] [--no-peer]
                        [--no-bridge] [--json FILE] [--rendering auto|gpu|software]
                        [--service-delay-ms MS]
The fake service listens on the port of the build's SERVICE_BASE_URL (http://127.0.0.1:<port>).
"""

import argparse
import json
import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent.parent / "tests" / "e2e"))

import harness  # noqa: E402

# Set from the build's SERVICE_BASE_URL in main().
SERVICE_BASE = ""

REDEEM = "/api/auth/desktop-redeem"
REQUESTED = "exec → service page requested (ms)"
LOADED = "exec → service page loaded (ms)"
NEXT_REQUESTED = "next start on the same HOME: exec → service page requested (ms)"
NEXT_LOADED = "next start on the same HOME: exec → service page loaded (ms)"
PSS = "PSS, process tree (MiB)"
SETTLED_PSS = "PSS, process tree, after the idle time (MiB)"
# Memory is judged once the engine has freed what the start-up left behind.
JUDGED_AFTER_LOAD_S = 15.0
JUDGED_PSS = f"PSS, process tree, {JUDGED_AFTER_LOAD_S:g} s after the load (MiB)"
# Start-up is judged against a service that answers "/" at least this late.
JUDGED_SERVICE_DELAY_MS = 300
# When the memory is taken after the service page's load, and the idle time starts.
SAMPLED_AFTER_LOAD_S = 2.0
MEAN_ROUND_TRIP = "bridge round trip, mean (µs)"
ROUND_TRIP = "bridge round trip, median (µs)"
COLUMNS = ("program", "baseline", "direct", "peer")
PEER_FLAGS = ["--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--no-first-run", "--disable-quic", "--no-default-browser-check",
              "--password-store=basic"]
# The service page: static, no timers; its load event sends one beacon.
SERVICE_PAGE = """<!doctype html><html lang="en"><meta charset="utf-8"><title>Fake meeting</title>
<h1>Fake meeting</h1><p>A static page.</p>
<script>
addEventListener("load", function () {
  fetch("/loaded", {method: "POST", keepalive: true}).catch(function () {});
});
</script></html>"""
LANDED_PAGE = "<!doctype html><title>Signed in</title><p>Signed in.</p>"
RAW_ECHO_PAGE = """<!doctype html><html lang="en"><meta charset="utf-8"><title>raw echo</title>
<p>Timing the raw round trip&hellip;</p>
<script src="/round_trip.js"></script>
<script>
new QWebChannel(qt.webChannelTransport, function (channel) {
  var echo = channel.objects.echo;
  measureRoundTrips("%(base)s", function () {
    return new Promise(function (resolve) { echo.echo("0.5.7", resolve); });
  }, function (answer) { return answer === "0.5.7"; });
});
</script></html>"""


# --- the service's clock ---------------------------------------------------------------------


class Arrivals:
    """Arrival times (time.monotonic()) of the requests the benchmark waits for, by name."""

    def __init__(self):
        self.changed = threading.Condition()
        self.seen = []  # (name, time, request)

    def note(self, name, request):
        with self.changed:
            self.seen.append((name, time.monotonic(), request))
            self.changed.notify_all()

    def wait(self, name, after, timeout=120.0):
        """The first arrival of `name` at or after `after`: (time, request)."""
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for seen, at, request in self.seen:
                    if seen == name and at >= after:
                        return at, request
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no {name} request within {timeout} s")
                self.changed.wait(left)


def serve(service, arrivals, start_page, delay_ms=0):
    def page(name, html, delay_s=0.0):
        body = html.encode()

        def answer(request):
            arrivals.note(name, request)
            if delay_s:
                time.sleep(delay_s)
            return 200, [("Content-Type", "text/html; charset=utf-8")], body
        return answer

    def beacon(name):
        def answer(request):
            arrivals.note(name, request)
            return 204, [], b""
        return answer

    service.set_route("/", page("service-page", SERVICE_PAGE, delay_ms / 1000))
    service.set_route("/loaded", beacon("loaded"))
    service.set_route(REDEEM, page("redeem", LANDED_PAGE))
    service.set_route("/bridge-result", page("bridge-result", LANDED_PAGE))
    service.set_page("/start", start_page)
    service.set_page("/raw-echo", RAW_ECHO_PAGE % {"base": SERVICE_BASE})
    script = (HERE / "bridge_page" / "round_trip.js").read_bytes()
    service.set_route("/round_trip.js",
                      lambda request: (200, [("Content-Type", "text/javascript")], script))


# --- process trees -----------------------------------------------------------------------


def children_by_parent():
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = pathlib.Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        tree.setdefault(parent, []).append(int(entry))
    return tree


def process_tree(root):
    tree = children_by_parent()
    found, waiting = [], [root]
    while waiting:
        pid = waiting.pop()
        found.append(pid)
        waiting.extend(tree.get(pid, []))
    return found


def main_process(root):
    """The program's own process: the root, or for a wrapper script the process it started."""
    try:
        exe = os.readlink(f"/proc/{root}/exe")
    except OSError:
        return root
    if os.path.basename(exe) in ("sh", "dash", "bash"):
        children = children_by_parent().get(root, [])
        if len(children) == 1:
            return children[0]
    return root


def memory_kib(root):
    """Total RSS and PSS of the process tree, from smaps_rollup."""
    rss = pss = 0
    for pid in process_tree(root):
        try:
            lines = pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines()
        except OSError:
            continue
        for line in lines:
            name, _, rest = line.partition(":")
            if name == "Rss":
                rss += int(rest.split()[0])
            elif name == "Pss":
                pss += int(rest.split()[0])
    return rss, pss


def stat_ticks(path):
    """utime + stime from a /proc stat file (a process's or one thread's)."""
    stat = pathlib.Path(path).read_text()
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def cpu_ticks(pids):
    """utime + stime per process."""
    ticks = {}
    for pid in pids:
        try:
            ticks[pid] = stat_ticks(f"/proc/{pid}/stat")
        except OSError:
            continue
    return ticks


def main_thread_wakeups(pid):
    """The times the process's main thread went to sleep, each ended by a wake-up: its voluntary
    context switches. The program's own code runs there (the engine's work runs on threads and
    processes of its own). A thread that is preempted while it runs does not wake up; on a
    busy machine those switches say more about the machine than about the thread."""
    try:
        status = pathlib.Path(f"/proc/{pid}/task/{pid}/status").read_text()
    except OSError:
        return 0
    for line in status.splitlines():
        if line.startswith("voluntary_ctxt_switches"):
            return int(line.split()[1])
    return 0


def idle_figures(root, seconds):
    """CPU time of the process tree (ms), and wake-ups of its main thread, over `seconds`."""
    main = main_process(root)
    before = cpu_ticks(process_tree(root))
    switches = main_thread_wakeups(main)
    time.sleep(seconds)
    after = cpu_ticks(process_tree(root))
    # A process that ended during the window is not counted; the engine's helpers live on.
    used = sum(after[pid] - before.get(pid, 0) for pid in after)
    tick = os.sysconf("SC_CLK_TCK")
    return used * 1000.0 / tick, main_thread_wakeups(main) - switches


# --- the subjects ------------------------------------------------------------------------


class Subject:
    """How to start one comparator, and how to make its later launches."""

    def __init__(self, name, start, later=None, open_url=None):
        self.name = name
        self.start = start  # (home) -> argv
        self.later = later  # (home) -> argv, or None
        self.open_url = open_url  # (home, token) -> (argv, waits for a redeem)


def program_subject(binary, rendering):
    path = [f"--rendering={rendering}"]
    return Subject(
        "program",
        start=lambda home: [binary, *path],
        later=lambda home: [binary, *path],
        open_url=lambda home, token: (
            [binary, *path, "--open-url", f"solvarinde://auth/done?token={token}"], True))


def baseline_subject(binary):
    # It has no later launch of its own; its floor is a launch that loads the same libraries
    # and ends at once.
    return Subject(
        "baseline",
        start=lambda home: [binary, "qrc:/bench/start.html"],
        later=lambda home: [binary, "--exit"],
        open_url=lambda home, token: ([binary, "--exit"], False))


def direct_subject(binary):
    return Subject(
        "direct",
        start=lambda home: [binary, f"{SERVICE_BASE}/"],
        later=lambda home: [binary, "--exit"],
        open_url=lambda home, token: ([binary, "--exit"], False))


def peer_subject(chromium):
    def base(home):
        profile = home.path / "chromium-profile"
        flags = [f"--user-data-dir={profile}", *PEER_FLAGS]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        return [chromium, *flags]
    return Subject(
        "peer",
        start=lambda home: [*base(home), f"--app={SERVICE_BASE}/start"],
        later=lambda home: [*base(home), f"--app={SERVICE_BASE}/start"],
        open_url=lambda home, token: (
            [*base(home), f"{SERVICE_BASE}{REDEEM}?token={token}"], True))


def launch(desktop, home, argv):
    program = harness.Program(desktop, home, *argv[1:], program=argv[0])
    return program


# --- one run of one subject --------------------------------------------------------------


def timed_load(arrivals, started, record, requested_measure, loaded_measure):
    """Waits for the service page's request and its load beacon after an exec at `started`,
    records both from the exec, and returns their arrival times."""
    at, _ = arrivals.wait("service-page", started)
    record(requested_measure, (at - started) * 1000)
    loaded, _ = arrivals.wait("loaded", started)
    record(loaded_measure, (loaded - started) * 1000)
    return at, loaded


def cold_start(subject, desktop, arrivals, options, record):
    home = harness.Home()
    program = None
    try:
        started = time.monotonic()
        program = launch(desktop, home, subject.start(home))
        at, loaded = timed_load(arrivals, started, record, REQUESTED, LOADED)
        record("service page requested → loaded (ms)", (loaded - at) * 1000)
        time.sleep(max(0.0, loaded + SAMPLED_AFTER_LOAD_S - time.monotonic()))
        rss, pss = memory_kib(program.pid)
        record("RSS, process tree (MiB)", rss / 1024)
        record(PSS, pss / 1024)
        # Taken from here while the idle time runs: reading /proc costs this process, not the
        # subject.
        judged = threading.Timer(max(0.0, loaded + JUDGED_AFTER_LOAD_S - time.monotonic()),
                                 lambda: record(JUDGED_PSS, memory_kib(program.pid)[1] / 1024))
        judged.start()
        cpu_ms, wakeups = idle_figures(program.pid, options.idle_seconds)
        judged.join()
        record(idle_cpu(options), cpu_ms)
        record(idle_wakeups_measure(options), wakeups)
        # What the rest of the session keeps: the engine frees what the start-up left behind
        # (the start page's document among it) some seconds after the load.
        _, settled = memory_kib(program.pid)
        record(SETTLED_PSS, settled / 1024)
        # The same again once what the load set off has run its course: the steady state.
        cpu_ms, wakeups = idle_figures(program.pid, options.idle_seconds)
        record(idle_cpu(options, later=True), cpu_ms)
        record(idle_wakeups_measure(options, later=True), wakeups)

        for repeat in range(options.later):
            started = time.monotonic()
            later = launch(desktop, home, subject.later(home))
            status = later.wait(timeout=60)
            ended = time.monotonic()
            later.stop()
            if status != 0:
                raise RuntimeError(f"{subject.name}: a later launch ended with {status}")
            record("later launch, plain: exec → exit (ms)", (ended - started) * 1000)

            token = f"bench{repeat}x{int(started * 1000)}"
            argv, redeems = subject.open_url(home, token)
            started = time.monotonic()
            later = launch(desktop, home, argv)
            status = later.wait(timeout=60)
            ended = time.monotonic()
            later.stop()
            if status != 0:
                raise RuntimeError(f"{subject.name}: an --open-url launch ended with {status}")
            record("later launch, --open-url: exec → exit (ms)", (ended - started) * 1000)
            if redeems:
                at, _ = arrivals.wait("redeem", started)
                record("deep link: exec → redeem request (ms)", (at - started) * 1000)
            time.sleep(0.5)

        # The user's next day: a start on the same HOME, with what the first start left on disk
        # (the profile, and the GL driver's cache of compiled shaders).
        program.stop()
        program = None
        started = time.monotonic()
        program = launch(desktop, home, subject.start(home))
        timed_load(arrivals, started, record, NEXT_REQUESTED, NEXT_LOADED)
    finally:
        if program is not None:
            program.stop()
        home.remove()


def round_trips(argv, desktop, arrivals, record, label):
    home = harness.Home()
    program = None
    try:
        started = time.monotonic()
        program = launch(desktop, home, argv)
        _, request = arrivals.wait("bridge-result", started, timeout=600)
        fields = {name: values[0] for name, values in request.params.items()}
        if "error" in fields:
            raise RuntimeError(f"{label}: {fields['error']}")
        record(ROUND_TRIP, float(fields["median_us"]))
        record("bridge round trip, p99 (µs)", float(fields["p99_us"]))
        record(MEAN_ROUND_TRIP, float(fields["mean_us"]))
    finally:
        if program is not None:
            program.stop()
        home.remove()


# --- report ------------------------------------------------------------------------------


def spread_text(values):
    if not values:
        return "—"
    median = statistics.median(values)
    digits = 0 if median >= 100 else (1 if median >= 10 else 2)
    low, high = min(values), max(values)
    return f"{median:.{digits}f} ({low:.{digits}f}–{high:.{digits}f})"


def ratio_text(numerator, denominator):
    if not numerator or not denominator or statistics.median(denominator) == 0:
        return "—"
    return f"{statistics.median(numerator) / statistics.median(denominator):.2f}×"


def idle_window(options, later):
    """The idle time's window: the first starts when the memory is taken after the load, the
    later one follows it."""
    start = SAMPLED_AFTER_LOAD_S + (options.idle_seconds if later else 0.0)
    return f"{options.idle_seconds:g} s from {start:g} s after the load"


def idle_cpu(options, later=False):
    return f"idle CPU, process tree, {idle_window(options, later)} (ms)"


def idle_wakeups_measure(options, later=False):
    return f"idle wake-ups, main thread, {idle_window(options, later)}"


def goals(results, options):
    """The goals' ratios, each against the direct bare view (the bridge against the raw echo)."""
    # Start-up is judged against a service as slow as a real one; on the bare loopback, where the
    # start page's own cost stands out, it is reported only.
    start_up_goal = 1.10 if options.service_delay_ms >= JUDGED_SERVICE_DELAY_MS else None
    delay = f", service answers / after {options.service_delay_ms} ms"
    rows = [(f"memory: PSS {JUDGED_AFTER_LOAD_S:g} s after the load, program/direct", JUDGED_PSS,
             "direct", 1.0),
            (f"start-up: exec → service page loaded, program/direct{delay}", LOADED, "direct",
             start_up_goal),
            (f"start-up, next start on the same HOME, program/direct{delay}", NEXT_LOADED,
             "direct", start_up_goal)]
    if not options.no_bridge:
        rows.append(("bridge round trip, median: program/raw echo", ROUND_TRIP, "baseline", 1.2))
        # The mean is total time over calls, so the page clock's coarse step does not move it.
        rows.append(("bridge round trip, mean: program/raw echo", MEAN_ROUND_TRIP, "baseline",
                     1.2))
    for later in (False, True):
        rows.append((f"idle: wake-ups, {idle_window(options, later)}, program/direct",
                     idle_wakeups_measure(options, later), "direct", 1.0))
    print()
    print("Goals (medians):")
    for title, measure, against, limit in rows:
        numerator = results["program"].get(measure)
        denominator = results[against].get(measure)
        text = ratio_text(numerator, denominator)
        verdict = "—"
        if limit is None:
            print(f"  {title:<90}{text:<18}reported, not judged")
            continue
        if numerator and denominator:
            top, bottom = statistics.median(numerator), statistics.median(denominator)
            # Zero wake-ups against zero is no excess.
            met = top <= limit * bottom if bottom else top == 0
            verdict = "met" if met else "not met"
            if bottom == 0:
                text = f"{top:g} against 0"
        print(f"  {title:<90}{text:<18}goal ≤ {limit:.2f}×  {verdict}")


def report(results, subjects, options):
    measures = []
    for figures in results.values():
        for measure in figures:
            if measure not in measures:
                measures.append(measure)
    width = max(len(m) for m in measures) + 2
    columns = [s for s in COLUMNS if s in subjects]
    header = f"{'measure':<{width}}" + "".join(f"{c + ' median (min–max)':<30}" for c in columns)
    header += "program/baseline  program/direct  peer/direct"
    print(header)
    print("-" * len(header))
    for measure in measures:
        line = f"{measure:<{width}}"
        for column in columns:
            line += f"{spread_text(results[column].get(measure, [])):<30}"
        line += f"{ratio_text(results['program'].get(measure), results['baseline'].get(measure)):<18}"
        line += f"{ratio_text(results['program'].get(measure), results['direct'].get(measure)):<16}"
        if "peer" in columns:
            line += ratio_text(results["peer"].get(measure), results["direct"].get(measure))
        print(line)
    goals(results, options)
    cold = results["program"].get(REQUESTED)
    print()
    print("The program's later launches against its own cold start (exec → service page requested):")
    for measure in ("later launch, plain: exec → exit (ms)",
                    "later launch, --open-url: exec → exit (ms)",
                    "deep link: exec → redeem request (ms)"):
        print(f"  {measure:<44}{ratio_text(results['program'].get(measure), cold)}")


def service_base_of(build):
    cache = (build / "CMakeCache.txt").read_text()
    for line in cache.splitlines():
        if line.startswith("SERVICE_BASE_URL:"):
            base = line.partition("=")[2]
            parsed = urllib.parse.urlsplit(base)
            if parsed.scheme == "http" and parsed.hostname == "127.0.0.1" and parsed.port:
                return base, parsed.port
            sys.exit(f"{build} is built for {base}: the benchmarks need "
                     "-DSERVICE_BASE_URL=http://127.0.0.1:<port>")
    sys.exit(f"{build} has no SERVICE_BASE_URL in its CMakeCache.txt")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=pathlib.Path,
                        help="build directory configured with -DBUILD_BENCHMARKS=ON")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-seconds", type=float, default=30.0)
    parser.add_argument("--later", type=int, default=3, help="later launches of each kind per run")
    parser.add_argument("--no-peer", action="store_true")
    parser.add_argument("--no-bridge", action="store_true")
    parser.add_argument("--json", type=pathlib.Path, help="also write every figure here")
    parser.add_argument("--rendering", choices=("auto", "gpu", "software"), default="auto",
                        help="the program's rendering path (the bare views keep OpenGL)")
    parser.add_argument("--service-delay-ms", type=int, default=0,
                        help='the service answers "/" this much later')
    options = parser.parse_args()

    build = options.build.resolve()
    global SERVICE_BASE
    SERVICE_BASE, port = service_base_of(build)
    program_bin = build / "src/app/solvarinde-meet"
    bare_bin = build / "bench/desktop/bench_bare_view"
    bridge_bin = build / "bench/desktop/bench_meet_bridge"
    start_page = (build / "bench/desktop/start/start.html").read_text()
    for binary in (program_bin, bare_bin, bridge_bin):
        if not os.access(binary, os.X_OK):
            sys.exit(f"{binary} is missing: build with -DBUILD_BENCHMARKS=ON")

    subjects = {"program": program_subject(str(program_bin), options.rendering),
                "baseline": baseline_subject(str(bare_bin)),
                "direct": direct_subject(str(bare_bin))}
    chromium = shutil.which("chromium")
    if options.no_peer:
        print("peer: skipped (--no-peer)")
    elif chromium is None:
        print("peer: skipped, chromium is not installed (apt-get install chromium)")
    else:
        subjects["peer"] = peer_subject(chromium)

    results = {name: {} for name in COLUMNS}
    desktop = harness.Desktop()
    service = None
    try:
        service = harness.FakeService(port=port)
        # The peer resets connections it no longer needs; that is no finding.
        if getattr(service, "server", None) is not None:
            service.server.handle_error = lambda request, address: None
        arrivals = Arrivals()
        serve(service, arrivals, start_page, options.service_delay_ms)
        names = list(subjects)
        for run in range(options.runs):
            # A different order each run, so that no subject always goes first on a busy machine.
            order = names[run % len(names):] + names[:run % len(names)]
            for name in order:
                print(f"run {run + 1}/{options.runs}: {name}", file=sys.stderr, flush=True)

                def record(measure, value, name=name):
                    results[name].setdefault(measure, []).append(value)
                cold_start(subjects[name], desktop, arrivals, options, record)
            if not options.no_bridge:
                print(f"run {run + 1}/{options.runs}: bridge", file=sys.stderr, flush=True)
                bridges = [("program", [str(bridge_bin), f"--rendering={options.rendering}"]),
                           ("baseline", [str(bare_bin), "--echo", f"{SERVICE_BASE}/raw-echo"])]
                for name, argv in bridges[run % 2:] + bridges[:run % 2]:
                    round_trips(argv, desktop, arrivals,
                                lambda m, v, name=name: results[name].setdefault(m, []).append(v),
                                f"{name} round trips")
            service.reset()
    finally:
        if service is not None:
            service.close()
        desktop.close()

    print()
    print(f"{options.runs} runs; the program's rendering: {options.rendering}; service answers / "
          f"after {options.service_delay_ms} ms; later launches {options.later} of each kind per run; "
          f"baseline's and direct's later launch: a launch of the bare view that ends in main(); "
          f"baseline's round trip: a bare web channel echo")
    report(results, subjects, options)
    if options.json:
        options.json.write_text(json.dumps(results, indent=1, ensure_ascii=False))


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
