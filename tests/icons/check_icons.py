#!/usr/bin/python3
"""Re-renders the icons into a temp dir, compares them with the committed
files, and checks the properties the platforms rely on.
Exits 77 (skipped) only when a required Debian tool is missing."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ICONS = os.path.join(ROOT, "icons")
SOURCES_AND_TOOLS = {"src", "render.sh", "png_rgba.py"}
TOOLS = {"rsvg-convert": "librsvg2-bin", "png2icns": "icnsutils", "icotool": "icoutils"}

# Another librsvg release may anti-alias an edge pixel a level differently; an icon left stale
# after its source changed differs by far more than this.
PIXEL_TOLERANCE = 2

failures = []


def check(cond, msg):
    if not cond:
        failures.append(msg)
    return cond


def read_png(path):
    """Independent decoder: returns (ihdr tuple, chunk kinds, rows of bytes)."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG"
    pos, kinds, ihdr, idat = 8, [], None, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        crc, = struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])
        assert zlib.crc32(kind + body) == crc, f"{path}: CRC error in {kind!r}"
        kinds.append(kind)
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, ctype, _, _, interlace = ihdr
    rows = []
    if depth == 8 and ctype == 6 and not interlace:
        raw, stride, prev = zlib.decompress(idat), w * 4, bytearray(w * 4)
        for y in range(h):
            f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for i in range(stride):
                a = line[i - 4] if i >= 4 else 0
                b, c = prev[i], (prev[i - 4] if i >= 4 else 0)
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                paeth = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + (0, a, b, (a + b) >> 1, paeth)[f]) & 255
            rows.append(line)
            prev = line
    return ihdr, kinds, rows


def rgba(rows, x, y):
    return tuple(rows[y][4 * x:4 * x + 4])


def check_app_png(rel, size):
    (w, h, depth, ctype, _, _, interlace), kinds, rows = read_png(os.path.join(ICONS, rel))
    if not check((w, h, depth, ctype, interlace) == (size, size, 8, 6, 0),
                 f"{rel}: want {size}x{size} 8-bit RGBA non-interlaced, got {w}x{h} depth {depth} type {ctype}"):
        return
    check(b"tIME" not in kinds, f"{rel}: has a tIME chunk")
    corners = [rgba(rows, x, y)[3] for x in (0, size - 1) for y in (0, size - 1)]
    check(corners == [0] * 4, f"{rel}: corners not fully transparent: {corners}")
    # The rounded square is opaque well inside, e.g. near the top middle.
    check(rgba(rows, size // 2, size // 8)[3] == 255, f"{rel}: background not opaque")
    if size >= 128:
        # Left pupil: mark scaled 3.5x at (16,72) on the 256 grid; pupil at (18,16) r 3.
        k = size / 256
        px, py = int((16 + 18 * 3.5 - 3) * k), int((72 + 16 * 3.5 + 3) * k)
        r, g, b, a = rgba(rows, px, py)
        check(a == 255 and max(r, g, b) < 40, f"{rel}: left pupil not dark at {px},{py}: {(r, g, b, a)}")


def check_tray():
    rel = "tray.png"
    (w, h, depth, ctype, _, _, interlace), kinds, rows = read_png(os.path.join(ICONS, rel))
    if not check((w, h, depth, ctype, interlace) == (64, 32, 8, 6, 0),
                 f"{rel}: want 64x32 8-bit RGBA non-interlaced, got {w}x{h} depth {depth} type {ctype} il {interlace}"):
        return
    check(b"tIME" not in kinds, f"{rel}: has a tIME chunk")
    px = [rgba(rows, x, y) for y in range(h) for x in range(w)]
    check(all(p[:3] == (0, 0, 0) for p in px), f"{rel}: some pixel's RGB is not black")
    opaque = sum(p[3] == 255 for p in px)
    check(200 < opaque < w * h // 2, f"{rel}: implausible figure, {opaque} opaque pixels")
    check([rgba(rows, x, y)[3] for x in (0, 63) for y in (0, 31)] == [0] * 4, f"{rel}: corners not transparent")
    for cx in (18, 46):
        # Dot covers the loop centre; a transparent gap separates it from the outline.
        check(all(rgba(rows, x, y)[3] == 255 for x in (cx - 1, cx) for y in (15, 16)),
              f"{rel}: no dot at loop centre ({cx},16)")
        check(rgba(rows, cx - 6, 16)[3] == 0 and rgba(rows, cx + 6, 16)[3] == 0,
              f"{rel}: loop around ({cx},16) is not an open outline")
    # The two loops meet at the crossing (32,16).
    check(rgba(rows, 31, 15)[3] == 255, f"{rel}: loops do not meet at the centre")


def check_tray_attention():
    """The tray figure with a dot in its upper right corner, set off from the figure by a gap."""
    rel = "tray-attention.png"
    (w, h, depth, ctype, _, _, interlace), kinds, rows = read_png(os.path.join(ICONS, rel))
    if not check((w, h, depth, ctype, interlace) == (64, 32, 8, 6, 0),
                 f"{rel}: want 64x32 8-bit RGBA non-interlaced, got {w}x{h} depth {depth} type {ctype} il {interlace}"):
        return
    check(b"tIME" not in kinds, f"{rel}: has a tIME chunk")
    check(all(rgba(rows, x, y)[:3] == (0, 0, 0) for y in range(h) for x in range(w)),
          f"{rel}: some pixel's RGB is not black")
    _, _, figure = read_png(os.path.join(ICONS, "tray.png"))
    cx, cy = 55.5, 7.5
    for y in range(h):
        for x in range(w):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            alpha = rgba(rows, x, y)[3]
            if d <= 5:
                check(alpha == 255, f"{rel}: dot not opaque at {x},{y}")
            elif 6.5 <= d <= 7.5:
                check(alpha == 0, f"{rel}: no gap around the dot at {x},{y}")
            elif d >= 9.5:
                check(alpha == rgba(figure, x, y)[3], f"{rel}: figure differs from tray.png at {x},{y}")


def check_containers():
    data = open(os.path.join(ICONS, "icon.icns"), "rb").read()
    if check(data[:4] == b"icns" and struct.unpack(">I", data[4:8])[0] == len(data), "icon.icns: bad header"):
        pos, types = 8, set()
        while pos + 8 <= len(data):
            t, n = struct.unpack(">4sI", data[pos:pos + 8])
            types.add(t)
            pos += max(n, 8)
        # 16, 32, 128, 256 and 512 px entries
        want = {b"is32", b"s8mk", b"il32", b"l8mk", b"it32", b"t8mk", b"ic08", b"ic09"}
        check(want <= types, f"icon.icns: missing {sorted(want - types)}")
    data = open(os.path.join(ICONS, "icon.ico"), "rb").read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if check((reserved, kind, count) == (0, 1, 4), f"icon.ico: header {(reserved, kind, count)}"):
        sizes = []
        for i in range(count):
            w, h, _, _, _, bpp, n, off = struct.unpack("<BBBBHHII", data[6 + 16 * i:22 + 16 * i])
            sizes.append((w or 256, h or 256, bpp))
            check(off + n <= len(data), f"icon.ico: entry {i} beyond end of file")
        check(sizes == [(s, s, 32) for s in (16, 32, 48, 256)], f"icon.ico: entries {sizes}")


def same_pixels(a_path, b_path):
    (a_header, _, a_rows), (b_header, _, b_rows) = read_png(a_path), read_png(b_path)
    if a_header != b_header or a_header[2:5] != (8, 6, 0) or len(a_rows) != a_header[1]:
        return False
    return all(abs(x - y) <= PIXEL_TOLERANCE for a, b in zip(a_rows, b_rows) for x, y in zip(a, b))


def unpack_container(path, dest):
    """Extracts every image of an .ico or .icns file as PNG; returns the file names."""
    os.makedirs(dest)
    if path.endswith(".ico"):
        command = ["icotool", "-x", "-o", dest, path]
    else:
        command = ["icns2png", "-x", "-o", dest, path]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return sorted(os.listdir(dest))


def same_icon(rendered, committed, scratch):
    """Byte for byte, or the same images within the renderer's tolerance."""
    with open(rendered, "rb") as a, open(committed, "rb") as b:
        if a.read() == b.read():
            return True
    if rendered.endswith(".png"):
        return same_pixels(rendered, committed)
    if rendered.endswith((".ico", ".icns")):
        names = unpack_container(rendered, os.path.join(scratch, "rendered"))
        if names != unpack_container(committed, os.path.join(scratch, "committed")):
            return False
        return all(same_pixels(os.path.join(scratch, "rendered", name), os.path.join(scratch, "committed", name))
                   for name in names)
    return False


def committed_outputs():
    found = set()
    for dirpath, dirs, files in os.walk(ICONS):
        rel = os.path.relpath(dirpath, ICONS)
        if rel.split(os.sep)[0] in SOURCES_AND_TOOLS:
            continue
        dirs[:] = [d for d in dirs if not (rel == "." and d in SOURCES_AND_TOOLS)]
        found |= {os.path.normpath(os.path.join(rel, f)) for f in files
                  if not (rel == "." and f in SOURCES_AND_TOOLS) and not f.endswith(".pyc")}
    return found


def main():
    missing = [pkg for tool, pkg in TOOLS.items() if shutil.which(tool) is None]
    if missing:
        print(f"SKIP: missing Debian packages: {' '.join(missing)}")
        return 77
    with tempfile.TemporaryDirectory() as tmp, tempfile.TemporaryDirectory() as scratch:
        subprocess.run(["bash", os.path.join(ICONS, "render.sh"), tmp], check=True, stdout=subprocess.DEVNULL)
        rendered = {os.path.relpath(os.path.join(d, f), tmp) for d, _, fs in os.walk(tmp) for f in fs}
        committed = committed_outputs()
        check(rendered == committed,
              f"rendered vs committed files differ: only rendered {sorted(rendered - committed)}, "
              f"only committed {sorted(committed - rendered)}")
        for index, rel in enumerate(sorted(rendered & committed)):
            check(same_icon(os.path.join(tmp, rel), os.path.join(ICONS, rel), os.path.join(scratch, str(index))),
                  f"{rel}: committed file is stale (re-run icons/render.sh)")
    for rel, size in [("32x32.png", 32), ("128x128.png", 128), ("hicolor/48x48/apps/solvarinde-meet.png", 48),
                      ("hicolor/128x128/apps/solvarinde-meet.png", 128),
                      ("hicolor/256x256/apps/solvarinde-meet.png", 256)]:
        check_app_png(rel, size)
    check_tray()
    check_tray_attention()
    check_containers()
    for f in failures:
        print("FAIL:", f)
    print("icons: all checks passed" if not failures else f"icons: {len(failures)} check(s) failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
