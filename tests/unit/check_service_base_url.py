#!/usr/bin/env python3
"""A malformed SERVICE_BASE_URL stops the configure step with a message naming the value and the
fault; a good one configures and yields the identifier."""
import subprocess
import sys
import tempfile

source, cmake = sys.argv[1], sys.argv[2]

BAD = [
    ("https://meet.solvarinde.com/", "trailing slash"),
    ("https://meet.solvarinde.com/app", "has a path"),
    ("https://meet.solvarinde.com?x=1", "has a query"),
    ("https://meet.solvarinde.com#top", "has a fragment"),
    ("ftp://meet.solvarinde.com", "scheme must be http"),
    ("meet.solvarinde.com", "scheme must be http"),
    ("HTTPS://meet.solvarinde.com", "scheme must be http"),
    ("https://user@meet.solvarinde.com", "user information"),
    ("https://meet.solvarinde.com:99999", "out of range"),
    ("https://meet.solvarinde.com:443", "default port"),
    ("https://", "host must be"),
    ("https://Meet.Solvarinde.com", "host must be"),
    ("https://meet solvarinde.com", "space"),
    ("", "empty"),
]


def check_setting(value):
    """Runs the setting's module alone, as the configure step includes it."""
    with tempfile.TemporaryDirectory() as build:
        script = f"{build}/check.cmake"
        with open(script, "w") as handle:
            handle.write('cmake_policy(VERSION 3.25)\n'
                         f'set(SERVICE_BASE_URL [=[{value}]=])\n'
                         f'include("{source}/cmake/ServiceBaseUrl.cmake")\n'
                         'message("identifier=${SERVICE_APP_IDENTIFIER}")\n')
        return subprocess.run([cmake, "-P", script], capture_output=True, text=True)


def refused(result, value, expected):
    output = " ".join((result.stdout + result.stderr).split())
    if result.returncode == 0:
        return f"{value!r}: accepted"
    if f'SERVICE_BASE_URL "{value}"' not in output or expected not in output:
        return f"{value!r}: message lacks the value or {expected!r}:\n{output[-600:]}"
    return None


failures = []
for value, expected in BAD:
    failure = refused(check_setting(value), value, expected)
    if failure:
        failures.append(failure)

# The whole configure step stops on a bad value too.
with tempfile.TemporaryDirectory() as build:
    value = "https://meet.solvarinde.com/"
    result = subprocess.run([cmake, "-S", source, "-B", build, "-G", "Ninja",
                             f"-DSERVICE_BASE_URL={value}"], capture_output=True, text=True)
    failure = refused(result, value, "trailing slash")
    if failure:
        failures.append("configure: " + failure)

GOOD = [("https://meet.solvarinde.com", "com.solvarinde.meet"),
        ("http://127.0.0.1:8080", "local.ip127x0x0x1.meet"),
        ("http://[::1]:8080", "local.ipx1.meet"),
        ("https://a.b.meet.example.org", "org.example.meet")]
for value, identifier in GOOD:
    result = check_setting(value)
    if result.returncode != 0 or f"identifier={identifier}" not in result.stderr:
        failures.append(f"{value!r}: expected identifier {identifier}: {result.stderr[-400:]}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(BAD)} malformed settings refused, {len(GOOD)} good ones accepted")
