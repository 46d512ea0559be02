#!/usr/bin/python3
"""Rewrite a PNG as canonical 8-bit RGBA (colour type 6, not interlaced).

Only IHDR, IDAT and IEND are written, with fixed filter choice and zlib
level, so the output depends on the pixels alone (no time/text chunks, no
palette or grey reduction).  Usage: png_rgba.py IN OUT [--black]
--black forces RGB to (0,0,0) everywhere, for alpha-only template images.
"""
import struct
import sys
import zlib

SIG = b"\x89PNG\r\n\x1a\n"


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_rgba(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != SIG:
        raise ValueError(f"{path}: not a PNG")
    pos, ihdr, idat = 8, None, bytearray()
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])[0]:
            raise ValueError(f"{path}: bad CRC in {kind!r}")
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + n
    w, h, depth, ctype, _, _, interlace = ihdr
    if depth != 8 or ctype not in (2, 6) or interlace:
        raise ValueError(f"{path}: unsupported PNG layout {ihdr}")
    bpp = 4 if ctype == 6 else 3
    stride = w * bpp
    raw = zlib.decompress(bytes(idat))
    prev = bytearray(stride)
    out = bytearray()
    for y in range(h):
        ftype = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 255
            elif ftype == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 255
            elif ftype != 0:
                raise ValueError(f"{path}: bad filter {ftype}")
        if bpp == 3:
            rgba = bytearray(w * 4)
            rgba[0::4], rgba[1::4], rgba[2::4] = line[0::3], line[1::3], line[2::3]
            rgba[3::4] = b"\xff" * w
            out += rgba
        else:
            out += line
        prev = line
    return w, h, out


def _filtered_rows(w, h, px):
    # Per row, the filter with the smallest sum of absolute signed bytes
    # (the usual heuristic); ties go to the lowest filter number.
    stride = w * 4
    prev = bytes(stride)
    for y in range(h):
        line = px[y * stride:(y + 1) * stride]
        cands = []
        for ftype in range(5):
            f = bytearray(stride)
            for i in range(stride):
                a = line[i - 4] if i >= 4 else 0
                b = prev[i]
                c = prev[i - 4] if i >= 4 else 0
                pred = (0, a, b, (a + b) >> 1, _paeth(a, b, c))[ftype]
                f[i] = (line[i] - pred) & 255
            cost = sum(v if v < 128 else 256 - v for v in f)
            cands.append((cost, ftype, f))
        cost, ftype, f = min(cands, key=lambda t: (t[0], t[1]))
        yield bytes([ftype]) + bytes(f)
        prev = line


def write_rgba(path, w, h, px):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(_filtered_rows(w, h, px))
    with open(path, "wb") as f:
        f.write(SIG)
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--black"):
        sys.exit(__doc__)
    w, h, px = read_rgba(argv[1])
    if len(argv) == 4:
        zero = bytes(w * h)
        px[0::4], px[1::4], px[2::4] = zero, zero, zero
    write_rgba(argv[2], w, h, px)


if __name__ == "__main__":
    main(sys.argv)
