"""Contract of the url-parse tool: JSON lines on standard input, and the argv form."""

import json
import subprocess
import sys

TOOL = sys.argv[1]
GETTERS = ["href", "protocol", "username", "password", "host", "hostname", "port",
           "pathname", "search", "hash"]
failures = []


def check(label, actual, expected):
    if actual != expected:
        failures.append(f"{label}: got {actual!r}, want {expected!r}")


def run(args, stdin=""):
    return subprocess.run([TOOL, *args], input=stdin.encode(), capture_output=True, timeout=60)


# JSON lines: one answer per request, in order.
requests = [
    {"input": "HTTPS://User:Pw@Meet.Example:8443/a/../b?q=1#top", "base": None},
    {"input": "../c", "base": "https://h/a/b"},
    {"input": "done?token=x", "base": "solvarinde://auth/callback"},
    {"input": "https://[::1", "base": None},
    {"input": "x", "base": "not a url"},
    {"input": "https://\u00e9.example/\U0001F600", "base": None},
    {"input": "https://h/\ud800", "base": None},
]
lines = "".join(json.dumps(r) + "\n" for r in requests)
result = run([], lines)
check("exit status", result.returncode, 0)
answers = [json.loads(line) for line in result.stdout.decode().splitlines()]
check("answer count", len(answers), len(requests))
if len(answers) == len(requests):
    first = answers[0]
    check("getters present", [k for k in GETTERS if k in first], GETTERS)
    check("first", {k: first.get(k) for k in GETTERS}, {
        "href": "https://User:Pw@meet.example:8443/b?q=1#top", "protocol": "https:",
        "username": "User", "password": "Pw", "host": "meet.example:8443",
        "hostname": "meet.example", "port": "8443", "pathname": "/b", "search": "?q=1",
        "hash": "#top"})
    check("relative", answers[1].get("href"), "https://h/c")
    check("router", answers[2].get("href"), "solvarinde://auth/done?token=x")
    check("failure", answers[3], {"failure": True})
    check("bad base", answers[4], {"failure": True})
    check("non-ASCII", answers[5].get("href"), "https://xn--9ca.example/%F0%9F%98%80")
    check("lone surrogate", answers[6].get("pathname"), "/%EF%BF%BD")

# A line that is not a request is answered with an error and a failing exit status.
result = run([], '{"input": 5}\nnot json\n{"input": "sc:x", "base": null}\n')
check("bad lines exit status", result.returncode, 1)
answers = [json.loads(line) for line in result.stdout.decode().splitlines()]
check("bad lines answers", [sorted(a) for a in answers], [["error"], ["error"], sorted(
    ["origin"] + GETTERS)])

# argv form.
result = run(["solvarinde:auth/done?token=x"])
check("argv exit status", result.returncode, 0)
answer = json.loads(result.stdout)
check("argv pathname", answer.get("pathname"), "auth/done")
check("argv host", answer.get("host"), "")
check("argv search", answer.get("search"), "?token=x")
check("argv with base", json.loads(run(["?q", "https://h/p"]).stdout).get("href"), "https://h/p?q")
check("argv failure", json.loads(run(["no scheme"]).stdout), {"failure": True})
check("argv bad base", json.loads(run(["x", "::"]).stdout), {"failure": True})
check("argv too many", run(["a", "b", "c"]).returncode, 2)

for failure in failures:
    print("FAIL", failure)
print(f"url-parse contract: {len(failures)} failed")
sys.exit(1 if failures else 0)
