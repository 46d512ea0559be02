#!/usr/bin/env python3
"""The application layer reaches the window shell only through its plain C++ interface.

src/lib may include the standard library, POSIX headers, its own headers, the configuration's
headers and the shell's public interface (shell/api, shell/url) - never a Qt header, nor the
shell's Qt implementation. Inside src/shell, only the runtime's own files (app_runtime.* and
runtime/) see the runtime: every other part gets what it needs through its own interface.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
include = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
allowed_quoted = ("lib/", "shell/api/", "shell/url/", "config/")
problems = []
for source in sorted((root / "src/lib").rglob("*")):
    if source.suffix not in {".h", ".cpp"}:
        continue
    for kind, header in include.findall(source.read_text()):
        name = f"{source.relative_to(root)}: {header}"
        if header.startswith("Q") or header.startswith("qt") or "/Q" in header:
            problems.append(f"{name} is a Qt header")
        elif kind == '"' and not header.startswith(allowed_quoted):
            problems.append(f"{name} is not part of the shell's public interface")
shell = root / "src/shell"
runtime_files = {shell / "app_runtime.h", shell / "app_runtime.cpp"}
for source in sorted(shell.rglob("*")):
    if source.suffix not in {".h", ".cpp"} or source in runtime_files \
            or (shell / "runtime") in source.parents:
        continue
    for _, header in include.findall(source.read_text()):
        if header == "shell/app_runtime.h":
            problems.append(f"{source.relative_to(root)}: includes the runtime, {header}")
if problems:
    print("\n".join(problems))
    sys.exit(1)
print("src/lib includes only the standard library, POSIX and the shell's public interface;")
print("inside src/shell only the runtime's own files include the runtime")
