#!/usr/bin/env python3
"""Draws Zintavor's desktop icon with the program itself: zintavor-headless draws the standard
view with the default palette in a square-ish mode of a driver file of its own, and the
picture below the read-out rows becomes the icon, in the sizes the hicolor theme wants.

Usage: tools/make_icon.py ZINTAVOR_HEADLESS [OUTPUT_DIR]   (default: dist/icons/)
Writes zintavor-256.png and zintavor-48.png.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SIZE = 256
READOUT_ROWS = 32  # two text rows of 16-line cells
SIZES = (256, 48)


def read_png(path):
    """Width, height, rows of palette indices and the palette of an 8-bit indexed PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, palette = 8, b"", []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 3, "not an 8-bit indexed PNG"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    rows, previous, stride = [], bytearray(width), width + 1
    for y in range(height):
        kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for x in range(width):
            left = line[x - 1] if x else 0
            up, up_left = previous[x], previous[x - 1] if x else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else up_left
                line[x] = (line[x] + pred) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, rows, palette


def write_rgb_png(path, size, pixels):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(c for p in pixels[y * size:(y + 1) * size] for c in p)
                   for y in range(size))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def scaled(square, size):
    """Area average of the square picture (a list of RGB rows) down to size x size."""
    out = []
    for oy in range(size):
        y0, y1 = oy * SIZE // size, (oy + 1) * SIZE // size
        for ox in range(size):
            x0, x1 = ox * SIZE // size, (ox + 1) * SIZE // size
            block = [square[y][x] for y in range(y0, y1) for x in range(x0, x1)]
            out.append(tuple((sum(p[i] for p in block) + len(block) // 2) // len(block)
                             for i in range(3)))
    return out


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    headless = os.path.abspath(argv[1])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_dir = argv[2] if len(argv) == 3 else os.path.join(root, "dist", "icons")
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "SUPERVGA.BGI"), "w") as f:
            f.write(f"0 {SIZE} {SIZE + READOUT_ROWS}\n")
        shutil.copy(os.path.join(root, "data", "GAMMA1.MAP"), work)
        # Enter draws; sixty "+" shrink the zoom box to a point, which four XORs leave unseen.
        with open(os.path.join(work, "icon.script"), "w") as f:
            f.write("\\r" + "+" * 60 + "{shot icon.png}\\ex")
        subprocess.run([headless, "icon.script"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL, env={"PATH": os.environ.get("PATH", ""),
                                                       "XDG_DATA_HOME": work,
                                                       "XDG_DATA_DIRS": work})
        width, height, rows, palette = read_png(os.path.join(work, "icon.png"))
    assert (width, height) == (SIZE, SIZE + READOUT_ROWS)
    square = [[palette[i] for i in row] for row in rows[READOUT_ROWS:]]
    os.makedirs(out_dir, exist_ok=True)
    for size in SIZES:
        write_rgb_png(os.path.join(out_dir, f"zintavor-{size}.png"), size, scaled(square, size))


if __name__ == "__main__":
    main(sys.argv)
