#!/usr/bin/env python3
"""Makes the README's screenshots (docs/screenshots/) with the program itself, from the
example scripts that are installed and the shipped driver file and palettes, so that what
they show is what those scripts draw:

  setup-screen.png             the Parameter Setup screen as the demo script first shows it,
                               80x25 cells of the 8x16 console font, light grey on black
  zoom-box-640x480.png         the demo's standard view in mode 3 with its zoom box
  seahorse-valley-1024x768.png the seahorse script's picture in the argument colouring,
                               as F12 saves it (without the zoom box)

Usage: tools/make_screenshots.py ZINTAVOR_HEADLESS [OUTPUT_DIR] [CONSOLE_FONTS_DIR]
(defaults: docs/screenshots/ and /usr/share/consolefonts, where the build takes its font).
"""

import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEMO = os.path.join(ROOT, "tests", "sessions", "data", "demo.script")
SEAHORSE = os.path.join(ROOT, "tests", "windows", "seahorse.script")
COLUMNS, ROWS, CELL_W, CELL_H = 80, 25, 8, 16
GREY, BLACK = (0xAA, 0xAA, 0xAA), (0, 0, 0)  # the VGA text mode's colours 7 and 0


def run_script(headless, script_text, folder):
    path = os.path.join(folder, "keys.script")
    with open(path, "w", encoding="utf-8") as f:
        f.write(script_text)
    done = subprocess.run([headless, path], cwd=folder, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        sys.exit(f"zintavor-headless ended with {done.returncode}: {done.stderr.decode()}")


def psf_font(path):
    """The 256 glyphs of a PSF1 font and the glyph of each character its table names."""
    with gzip.open(path, "rb") as f:
        data = f.read()
    assert data[:2] == b"\x36\x04" and data[3] == CELL_H, "not an 8x16 PSF1 font"
    count = 512 if data[2] & 1 else 256
    glyphs = [data[4 + i * CELL_H:4 + (i + 1) * CELL_H] for i in range(count)]
    assert data[2] & 2, "the font has no Unicode table"
    table, pos, glyph = {}, 4 + count * CELL_H, 0
    while glyph < count and pos + 1 < len(data):
        (code,) = struct.unpack("<H", data[pos:pos + 2])
        pos += 2
        if code == 0xFFFF:
            glyph += 1
        elif code != 0xFFFE:
            table.setdefault(chr(code), glyph)
    return glyphs, table


def write_indexed_png(path, width, height, rows, palette):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", b"".join(bytes(c) for c in palette)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def text_shot_png(text_path, png_path, font_path):
    glyphs, table = psf_font(font_path)
    with open(text_path, encoding="utf-8") as f:
        lines = f.read().split("\n")[:ROWS]
    lines += [""] * (ROWS - len(lines))
    pixels = []
    for line in lines:
        cells = [glyphs[table.get(ch, table.get("?", 0))] for ch in line[:COLUMNS].ljust(COLUMNS)]
        for y in range(CELL_H):
            row = []
            for glyph in cells:
                bits = glyph[y]
                row.extend(1 if bits & (0x80 >> x) else 0 for x in range(CELL_W))
            pixels.append(row)
    write_indexed_png(png_path, COLUMNS * CELL_W, ROWS * CELL_H, pixels, [BLACK, GREY])


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    headless = os.path.abspath(argv[1])
    output = argv[2] if len(argv) > 2 else os.path.join(ROOT, "docs", "screenshots")
    fonts = argv[3] if len(argv) > 3 else "/usr/share/consolefonts"
    os.makedirs(output, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name in os.listdir(os.path.join(ROOT, "data")):
            if name.upper().endswith((".MAP", ".BGI")):
                shutil.copy(os.path.join(ROOT, "data", name), work)
        with open(DEMO, encoding="utf-8") as f:
            run_script(headless, f.read(), work)
        # The seahorse script's screen shots taken as F12 takes the picture: without the box.
        with open(SEAHORSE, encoding="utf-8") as f:
            run_script(headless, f.read().replace("{shot seahorse_0", "{picture seahorse_0")
                       .replace("{picture seahorse_01_setup.txt}", ""), work)
        text_shot_png(os.path.join(work, "demo_01_setup.txt"),
                      os.path.join(output, "setup-screen.png"),
                      os.path.join(fonts, "default8x16.psf.gz"))
        shutil.copy(os.path.join(work, "demo_08_mode3_standard.png"),
                    os.path.join(output, "zoom-box-640x480.png"))
        shutil.copy(os.path.join(work, "seahorse_02_argument.png"),
                    os.path.join(output, "seahorse-valley-1024x768.png"))


if __name__ == "__main__":
    main(sys.argv)
