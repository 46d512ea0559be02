#!/usr/bin/env python3
"""A fresh configuration runs the end-to-end tests with an interpreter that has their modules.

The first python3 on PATH is made one without the D-Bus and GLib bindings, as pyenv's or a virtual
environment's is: the system's interpreter without its site packages. The tests that the
configuration then lists must still run with an interpreter that imports dbus and gi.

Arguments: the source folder, the service base URL of the build, cmake and ctest.
"""
import json
import os
import pathlib
import subprocess
import sys
import tempfile

source, service_base_url, cmake, ctest = sys.argv[1:5]

FAKE = """#!/bin/sh
exec /usr/bin/python3 -I -S "$@"
"""
MODULES = ["-c", "import dbus, gi"]


def imports_the_modules(interpreter):
    return subprocess.run([interpreter, *MODULES], capture_output=True).returncode == 0


with tempfile.TemporaryDirectory(prefix="solvarinde-interpreter-") as work:
    fake_bin = pathlib.Path(work) / "bin"
    fake_bin.mkdir()
    # Under every name a search for python3 tries first.
    for name in ["python3", *(f"python3.{minor}" for minor in range(0, 30))]:
        fake = fake_bin / name
        fake.write_text(FAKE)
        fake.chmod(0o755)
    if imports_the_modules(str(fake_bin / "python3")):
        sys.exit("the fixture is wrong: the fake python3 imports dbus and gi")

    env = {k: v for k, v in os.environ.items() if not k.startswith("Python3_")}
    env["PATH"] = f"{fake_bin}:{os.environ.get('PATH', '/usr/bin:/bin')}"
    build = pathlib.Path(work) / "build"
    configured = subprocess.run(
        [cmake, "-S", source, "-B", str(build), "-G", "Ninja",
         f"-DSERVICE_BASE_URL={service_base_url}"],
        env=env, capture_output=True, text=True)
    if configured.returncode != 0:
        sys.exit(f"configuring failed:\n{configured.stdout}{configured.stderr}")

    listed = subprocess.run([ctest, "--test-dir", str(build), "--show-only=json-v1"],
                            env=env, capture_output=True, text=True, check=True)
    tests = {test["name"]: test.get("command", []) for test in json.loads(listed.stdout)["tests"]}
    e2e = {name: command for name, command in tests.items() if name.startswith("e2e_test_")}
    if not e2e:
        sys.exit(f"no end-to-end tests were configured: {sorted(tests)}")
    failures = []
    for name, command in sorted(e2e.items()):
        interpreter = command[0] if command else "(no command)"
        if pathlib.Path(interpreter).parent == fake_bin or not imports_the_modules(interpreter):
            failures.append(f"{name} runs with {interpreter}, which lacks dbus or gi")
    if failures:
        sys.exit("\n".join(failures))
    print(f"{len(e2e)} end-to-end tests run with {sorted({c[0] for c in e2e.values()})}")
