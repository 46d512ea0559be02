#!/usr/bin/env bash
# Signs the application bundle with the hardened runtime and its entitlements (macOS only).
#   packaging/macos/sign.sh "Developer ID Application: …" build/src/app/solvarinde-meet.app
set -euo pipefail
identity="${1:?usage: sign.sh IDENTITY BUNDLE}"
bundle="${2:?usage: sign.sh IDENTITY BUNDLE}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
identifier="$(/usr/libexec/PlistBuddy -c 'Print :CFBundleIdentifier' "$bundle/Contents/Info.plist")"
# Qt's frameworks and helpers inside the bundle are signed first, the bundle last.
find "$bundle/Contents" \( -name "*.dylib" -o -name "*.framework" -o -name "QtWebEngineProcess" \) \
    -print0 | while IFS= read -r -d '' part; do
    codesign --force --options runtime --timestamp --sign "$identity" "$part"
done
codesign --force --options runtime --timestamp --entitlements "$here/entitlements.plist" \
    --identifier "$identifier" --sign "$identity" "$bundle"
codesign --verify --deep --strict --verbose=2 "$bundle"
