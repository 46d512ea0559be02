#!/usr/bin/env python3
"""The layers and folders of the source, drawn from its includes and files.

Three layers, dependencies pointing one way: src/lib (the application, no Qt) reaches the window
shell only through its plain C++ interface (shell/api, shell/url); src/shell is Qt; src/shell/url
is the bottom. Inside src/shell the runtime (runtime/ and its entry point app_runtime.*) only
wires: nothing else includes it. The window knows no capability: capabilities attach to it. Each
rule is one row of RULES; the check fails when any row finds a file that breaks it.

Usage: check_layers.py SOURCE_ROOT
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

# The parts of the shell everything else stands on.
FOUNDATIONS = {"api", "url", "assets", "document", "permissions", "process", "configuration",
               "scripts", "window", "bridge", "facilities", "runtime"}
# What the program adds to its windows and the desktop, each in its own folder and attached by
# the runtime.
CAPABILITIES = {"activation", "autostart", "capture", "clipboard", "context_menu", "fullscreen",
                "memory", "navigation", "network_auth", "notifications", "opener",
                "page_recovery", "recovery", "rendering", "screencast", "spelling",
                "system_proxy", "tray"}
# The runtime's entry point, the only file of the shell outside a folder beside its build file.
ENTRY_POINT = {"app_runtime.h", "app_runtime.cpp"}


def is_qt(header):
    return header.startswith(("Q", "qt")) or "/Q" in header


def shell_folder(header):
    """The folder of src/shell a quoted include is in, or None."""
    parts = header.split("/")
    return parts[1] if len(parts) > 2 and parts[0] == "shell" else None


def is_runtime(header):
    return header.startswith("shell/runtime/") or header == "shell/app_runtime.h"


def is_capability(header):
    return shell_folder(header) in CAPABILITIES


def sources(root, folder):
    base = root / folder
    return [path for path in sorted(base.rglob("*")) if path.suffix in {".h", ".cpp"}]


def includes(root, folder, skip=lambda path: False):
    """(file, kind, header) for each include of the C++ files under `folder`."""
    for path in sources(root, folder):
        if skip(path.relative_to(root)):
            continue
        for kind, header in INCLUDE.findall(path.read_text()):
            yield path.relative_to(root), kind, header


def include_rule(folder, forbidden, skip=lambda path: False):
    def check(root):
        return [f"{path}: {header}" for path, kind, header in includes(root, folder, skip)
                if forbidden(kind, header)]
    return check


def in_runtime(path):
    return path.parts[:3] == ("src", "shell", "runtime") or \
        (path.parent == pathlib.Path("src/shell") and path.name in ENTRY_POINT)


def loose_shell_files(root):
    shell = root / "src/shell"
    return [str(path.relative_to(root)) for path in sorted(shell.iterdir())
            if path.is_file() and path.name not in ENTRY_POINT | {"CMakeLists.txt"}]


def unclassified_folders(root):
    shell = root / "src/shell"
    return [str(path.relative_to(root)) for path in sorted(shell.iterdir())
            if path.is_dir() and path.name not in FOUNDATIONS | CAPABILITIES]


RULES = [
    ("src/lib includes no Qt header",
     include_rule("src/lib", lambda kind, header: is_qt(header))),
    ("src/lib includes only its own headers, the configuration and the shell's public interface",
     include_rule("src/lib", lambda kind, header: kind == '"' and not header.startswith(
         ("lib/", "shell/api/", "shell/url/", "config/")))),
    ("shell/api includes no Qt and nothing of the shell but shell/api and shell/url",
     include_rule("src/shell/api", lambda kind, header: is_qt(header) or (
         kind == '"' and not header.startswith(("shell/api/", "shell/url/"))))),
    ("shell/url includes no Qt and nothing of the shell but itself",
     include_rule("src/shell/url", lambda kind, header: is_qt(header) or (
         kind == '"' and not header.startswith("shell/url/")))),
    ("nothing outside runtime/ and its entry point includes the runtime",
     include_rule("src", lambda kind, header: is_runtime(header), skip=in_runtime)),
    ("bridge/ includes no runtime and no capability folder",
     include_rule("src/shell/bridge",
                  lambda kind, header: is_runtime(header) or is_capability(header))),
    ("window/ includes nothing of the shell but api, url, document, assets and window",
     include_rule("src/shell/window", lambda kind, header: header.startswith("shell/") and
                  shell_folder(header) not in {"api", "url", "document", "assets", "window"})),
    ("no file lies loose in src/shell but the runtime's entry point", loose_shell_files),
    ("every folder of src/shell is a foundation or a capability of this table",
     unclassified_folders),
]


def check(root):
    """Each broken rule with what breaks it, in the table's order."""
    broken = []
    for rule, find in RULES:
        problems = find(root)
        if problems:
            broken.append((rule, problems))
    return broken


def main():
    root = pathlib.Path(sys.argv[1])
    broken = check(root)
    for rule, problems in broken:
        print(f"broken: {rule}")
        for problem in problems:
            print(f"  {problem}")
    if broken:
        sys.exit(1)
    for rule, _ in RULES:
        print(f"kept: {rule}")


if __name__ == "__main__":
    main()
