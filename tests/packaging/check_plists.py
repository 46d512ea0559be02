#!/usr/bin/env python3
"""The macOS bundle property list and entitlements say what the bundle must declare."""
import plistlib
import sys

info_path, entitlements_path, identifier = sys.argv[1:4]
with open(info_path, "rb") as handle:
    info = plistlib.load(handle)
with open(entitlements_path, "rb") as handle:
    entitlements = plistlib.load(handle)

failures = []
schemes = [s for url_type in info.get("CFBundleURLTypes", [])
           for s in url_type.get("CFBundleURLSchemes", [])]
if schemes != ["solvarinde"]:
    failures.append(f"URL schemes {schemes}")
if info.get("CFBundleIdentifier") != identifier:
    failures.append(f"bundle identifier {info.get('CFBundleIdentifier')!r} != {identifier!r}")
if info.get("LSMinimumSystemVersion") != "10.13":
    failures.append(f"minimum system version {info.get('LSMinimumSystemVersion')!r}")
if info.get("CFBundleShortVersionString") != "0.5.7" or info.get("CFBundleName") != "Solvarinde Meet":
    failures.append("name or version")
for key in ("NSCameraUsageDescription", "NSMicrophoneUsageDescription"):
    if not info.get(key, "").strip():
        failures.append(f"{key} is missing")
expected = {
    "com.apple.security.device.camera", "com.apple.security.device.audio-input",
    "com.apple.security.device.microphone", "com.apple.security.network.client",
    "com.apple.security.network.server",
}
if set(entitlements) != expected or not all(entitlements[k] is True for k in expected):
    failures.append(f"entitlements {entitlements}")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print("Info.plist and entitlements.plist declare what the bundle needs")
