#!/usr/bin/env python3
"""`cmake --install` into a temporary prefix lays out the desktop integration, and the desktop
entry and AppStream metainfo pass their validators."""
import configparser
import pathlib
import subprocess
import sys
import tempfile

build = sys.argv[1]
failures = []
with tempfile.TemporaryDirectory() as prefix:
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                   capture_output=True)
    root = pathlib.Path(prefix)
    desktops = list((root / "share/applications").glob("*.desktop"))
    metainfos = list((root / "share/metainfo").glob("*.metainfo.xml"))
    if len(desktops) != 1 or len(metainfos) != 1:
        sys.exit(f"expected one desktop entry and one metainfo file: {desktops} {metainfos}")
    desktop, metainfo = desktops[0], metainfos[0]

    for command in (["desktop-file-validate", str(desktop)],
                    ["appstreamcli", "validate", "--no-net", "--explain", str(metainfo)]):
        result = subprocess.run(command, capture_output=True, text=True)
        if result.returncode != 0:
            failures.append(f"{' '.join(command)} failed:\n{result.stdout}{result.stderr}")

    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(desktop)
    section = entry["Desktop Entry"]
    expected = {
        "Name": "Solvarinde Meet",
        "Exec": "solvarinde-meet --open-url %u",
        "MimeType": "x-scheme-handler/solvarinde;",
        "Icon": "solvarinde-meet",
        "StartupWMClass": "solvarinde-meet",
    }
    for key, value in expected.items():
        if section.get(key) != value:
            failures.append(f"{key}={section.get(key)!r}, expected {value!r}")
    for category in ("Network", "VideoConference"):
        if category not in section.get("Categories", "").split(";"):
            failures.append(f"category {category} missing")
    if metainfo.name != desktop.stem + ".metainfo.xml" or \
            f"<launchable type=\"desktop-id\">{desktop.name}</launchable>" not in metainfo.read_text():
        failures.append("the metainfo does not launch the installed desktop entry")

    for path in ["bin/solvarinde-meet", "share/icons/hicolor/48x48/apps/solvarinde-meet.png",
                 "share/icons/hicolor/128x128/apps/solvarinde-meet.png",
                 "share/icons/hicolor/256x256/apps/solvarinde-meet.png",
                 "share/icons/hicolor/scalable/apps/solvarinde-meet.svg",
                 "share/doc/solvarinde-meet/copyright", "share/doc/solvarinde-meet/changelog.gz"]:
        if not (root / path).is_file():
            failures.append(f"{path} was not installed")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"installed and valid: {desktop.name}, {metainfo.name}")
