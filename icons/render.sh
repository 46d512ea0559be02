#!/usr/bin/env bash
# Renders every icon raster from the SVG sources in icons/src.
#   usage: icons/render.sh [OUTDIR]   (default: the icons/ directory itself)
# Needs Debian packages: librsvg2-bin (rsvg-convert), icnsutils (png2icns),
# icoutils (icotool), python3 (stdlib only).  Output is deterministic: every
# PNG is re-encoded by png_rgba.py, which writes no time or text chunks.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=${1:-$here}
src=$here/src
py=/usr/bin/python3

missing=()
command -v rsvg-convert >/dev/null || missing+=(librsvg2-bin)
command -v png2icns >/dev/null || missing+=(icnsutils)
command -v icotool >/dev/null || missing+=(icoutils)
[[ -x $py ]] || missing+=(python3)
if ((${#missing[@]})); then
    echo "render.sh: missing tools; install with: apt-get install -y ${missing[*]}" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# svg -> canonical RGBA PNG of the given size
render() { # svg width height dest [--black]
    rsvg-convert -f png -w "$2" -h "$3" -o "$work/raw.png" "$1"
    "$py" "$here/png_rgba.py" "$work/raw.png" "$4" ${5:+"$5"}
}

# Up to 48 px the heavier-stroked variant stays legible.
for s in 16 32 48; do render "$src/app-icon-small.svg" "$s" "$s" "$work/app-$s.png"; done
for s in 128 256 512; do render "$src/app-icon.svg" "$s" "$s" "$work/app-$s.png"; done

mkdir -p "$out"
for s in 48 128 256; do mkdir -p "$out/hicolor/${s}x${s}/apps"; done
mkdir -p "$out/hicolor/scalable/apps"

cp "$work/app-32.png" "$out/32x32.png"
cp "$work/app-128.png" "$out/128x128.png"
for s in 48 128 256; do cp "$work/app-$s.png" "$out/hicolor/${s}x${s}/apps/solvarinde-meet.png"; done
cp "$src/app-icon.svg" "$out/hicolor/scalable/apps/solvarinde-meet.svg"

render "$src/tray.svg" 64 32 "$out/tray.png" --black
render "$src/tray-attention.svg" 64 32 "$out/tray-attention.png" --black

# png2icns picks the icon type from each image's size.
png2icns "$work/icon.icns" "$work"/app-{16,32,48,128,256,512}.png >/dev/null
cp "$work/icon.icns" "$out/icon.icns"

# The 256 px entry is stored as PNG (-r), as is usual for that size.
icotool -c -o "$work/icon.ico" "$work"/app-{16,32,48}.png -r "$work/app-256.png"
cp "$work/icon.ico" "$out/icon.ico"

echo "render.sh: icons written to $out"
