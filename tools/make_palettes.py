#!/usr/bin/env python3
"""Writes Zintavor's palette map files into data/: 256 lines of "R G B", each 0..255.

How the renderer uses the 256 entries:
  0        never plotted; the colour of undrawn pixels and the background of text in
           graphics mode (text itself is drawn in 255).
  255      points inside the set (count colouring).
  1..254   count colouring with 100 iterations puts most of the outside at 200..252
           (escape after 1..20 iterations) and the thin bands near the set towards 1;
           argument colouring spreads over 1..254, where 1 and 254 both meet at argument 0.

So each ramp runs from the far outside at 254 to the edge of the set at 1, and is warped
by a power law so that the crowded high indices get most of the colour change.

Usage: tools/make_palettes.py [OUTPUT_DIR]   (default: data/ next to tools/)
"""

import math
import os
import sys


def srgb_to_linear(c):
    c /= 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def linear_to_srgb(c):
    c = min(max(c, 0.0), 1.0)
    c = 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055
    return c * 255.0


def to_oklab(rgb):
    r, g, b = (srgb_to_linear(c) for c in rgb)
    l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b
    m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b
    s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b
    l, m, s = (math.copysign(abs(v) ** (1 / 3), v) for v in (l, m, s))
    return (
        0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
        1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
        0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s,
    )


def from_oklab(lab):
    L, a, b = lab
    l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3
    m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3
    s = (L - 0.0894841775 * a - 1.2914855480 * b) ** 3
    rgb = (
        4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
        -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
        -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s,
    )
    return tuple(linear_to_srgb(c) for c in rgb)


def gradient(stops, u):
    """Colour at u in 0..1 along (position, (r, g, b)) stops, blended perceptually."""
    for (u0, c0), (u1, c1) in zip(stops, stops[1:]):
        if u <= u1:
            f = 0.0 if u1 == u0 else (u - u0) / (u1 - u0)
            a, b = to_oklab(c0), to_oklab(c1)
            return from_oklab(tuple(x + (y - x) * f for x, y in zip(a, b)))
    return stops[-1][1]


def ramp(stops, gamma, inside=(0, 0, 0), undrawn=(0, 0, 0)):
    """Entry 254 (far outside) .. entry 1 (edge of the set) along the stops."""
    entries = [undrawn]
    for i in range(1, 255):
        s = (254 - i) / 253
        entries.append(gradient(stops, s ** (1 / gamma)))
    entries.append(inside)
    return entries


def gamma1():
    stops = [
        (0.00, (10, 14, 66)),
        (0.30, (16, 32, 112)),
        (0.45, (28, 100, 200)),
        (0.60, (108, 214, 234)),
        (0.75, (252, 246, 214)),
        (0.88, (250, 168, 42)),
        (1.00, (188, 30, 20)),
    ]
    return ramp(stops, 3.4)


def fire():
    stops = [
        (0.00, (36, 0, 4)),
        (0.30, (150, 14, 6)),
        (0.55, (236, 92, 10)),
        (0.78, (255, 204, 40)),
        (1.00, (255, 255, 236)),
    ]
    return ramp(stops, 2.4, inside=(0, 0, 0))


def ocean():
    stops = [
        (0.00, (0, 12, 34)),
        (0.30, (0, 62, 118)),
        (0.58, (0, 146, 170)),
        (0.82, (96, 218, 206)),
        (1.00, (236, 252, 246)),
    ]
    return ramp(stops, 2.4, inside=(222, 190, 120))


def bands():
    # Saturated colours in bands of three entries, alternating light and dark, so that
    # neighbouring escape counts stand apart; black is kept for the inside.
    cycle = [
        (255, 40, 40),
        (20, 20, 120),
        (255, 230, 0),
        (0, 110, 40),
        (0, 220, 255),
        (120, 0, 90),
        (255, 255, 255),
        (180, 80, 0),
    ]
    entries = [(0, 0, 0)]
    for i in range(1, 255):
        entries.append(cycle[((254 - i) // 3) % len(cycle)])
    entries.append((0, 0, 0))
    return entries


def grey():
    stops = [(0.0, (40, 40, 40)), (1.0, (255, 255, 255))]
    return ramp(stops, 2.0)


PALETTES = {
    "GAMMA1.MAP": gamma1,
    "FIRE.MAP": fire,
    "OCEAN.MAP": ocean,
    "BANDS.MAP": bands,
    "GREY.MAP": grey,
}


def encode(entries):
    assert len(entries) == 256
    lines = []
    for rgb in entries:
        values = [int(round(c)) for c in rgb]
        assert all(0 <= v <= 255 for v in values), values
        lines.append("%d %d %d\n" % tuple(values))
    return "".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    os.makedirs(out, exist_ok=True)
    for name, make in PALETTES.items():
        with open(os.path.join(out, name), "w", newline="\n") as f:
            f.write(encode(make()))


if __name__ == "__main__":
    main()
