#!/usr/bin/env python3
"""Draws the About screen's picture, resources/about.bmp: a night map of an invented
world with a meridian for each of the 24 time zones, above a twilight band that carries
the hour offsets from UTC. 500 x 319 pixels, 8 bits a pixel with a 256-colour palette.

The continents are made here from a few ellipses roughened by value noise; nothing is
taken from a real map. Only +, -, * and / on floats are used, so that every Python on
every machine writes the same bytes.

    python3 scripts/make-about-picture.py [output]
"""
import struct
import sys
from pathlib import Path

WIDTH, HEIGHT = 500, 319
MAP_TOP, MAP_HEIGHT = 12, 250  # equirectangular, 2:1
BAND_TOP = MAP_TOP + MAP_HEIGHT + 8

# Palette layout: ranges of indices, each a gradient between two colours.
OCEAN = (0, 64)      # deep to shallow night sea
LAND = (64, 128)     # dark lowland to moonlit highland
SKY = (128, 144)     # the dark rim above and below the map
MERIDIAN = (144, 160)
LIGHTS = (160, 192)  # dim orange to bright yellow city lights
BAND = (192, 240)    # twilight band, dark to light
INK = (240, 256)     # ticks and digits on the band, stars

# (index range, first colour, last colour) as (red, green, blue)
GRADIENTS = [
    (OCEAN, (4, 10, 38), (18, 42, 92)),
    (LAND, (20, 34, 30), (78, 92, 74)),
    (SKY, (2, 4, 16), (10, 16, 44)),
    (MERIDIAN, (40, 70, 120), (120, 170, 220)),
    (LIGHTS, (150, 80, 20), (255, 236, 150)),
    (BAND, (70, 86, 140), (236, 222, 200)),
    (INK, (20, 20, 36), (255, 255, 255)),
]


def palette():
    colours = [None] * 256
    for (first, end), a, b in GRADIENTS:
        n = end - first
        for k in range(n):
            t = k / (n - 1)
            colours[first + k] = tuple(int(a[c] + (b[c] - a[c]) * t + 0.5) for c in range(3))
    assert all(c is not None for c in colours)
    return colours


def shade(rng, t):
    """Index in a palette range for t in [0, 1]."""
    first, end = rng
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return first + int(t * (end - first - 1) + 0.5)


def hash2(ix, iy, seed):
    """A whole-number hash of a lattice point, in [0, 1)."""
    h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return h / 4294967296.0


def smooth(t):
    return t * t * (3.0 - 2.0 * t)


def value_noise(x, y, seed):
    """Smooth noise in [0, 1); x wraps every 64 lattice cells so the map joins at 180°."""
    ix, iy = int(x // 1), int(y // 1)
    fx, fy = smooth(x - ix), smooth(y - iy)
    a = hash2(ix % 64, iy, seed)
    b = hash2((ix + 1) % 64, iy, seed)
    c = hash2(ix % 64, iy + 1, seed)
    d = hash2((ix + 1) % 64, iy + 1, seed)
    top = a + (b - a) * fx
    bottom = c + (d - c) * fx
    return top + (bottom - top) * fy


def fractal(u, v, seed):
    """Four octaves of noise; u in [0, 1) around the world, v down it."""
    total, amplitude, frequency = 0.0, 0.5, 4
    for octave in range(4):
        total += amplitude * value_noise(u * frequency, v * frequency, seed + octave)
        amplitude *= 0.5
        frequency *= 2
    return total  # about 0 .. 0.94


# Invented continents: (centre u, centre v, half width, half height), u and v in [0, 1].
CONTINENTS = [
    (0.13, 0.30, 0.09, 0.13),
    (0.21, 0.62, 0.05, 0.16),
    (0.47, 0.26, 0.12, 0.09),
    (0.53, 0.52, 0.07, 0.14),
    (0.72, 0.33, 0.13, 0.12),
    (0.83, 0.70, 0.06, 0.07),
    (0.36, 0.90, 0.22, 0.05),
    (0.95, 0.45, 0.03, 0.06),
]


def elevation(u, v):
    """Above 0 on land; the height of the land."""
    # Warped coordinates give the coasts their bays and capes.
    u += (fractal(u, v, 41) - 0.47) * 0.3
    v += (fractal(u, v, 43) - 0.47) * 0.3
    best = -1.0
    for cu, cv, rx, ry in CONTINENTS:
        du = u - cu
        du -= int(du + 0.5 if du >= 0 else du - 0.5)  # nearest way round the world
        q = (du / rx) * (du / rx) + ((v - cv) / ry) * ((v - cv) / ry)
        best = max(best, 1.0 - q)
    return best * 0.6 + (fractal(u, v, 11) - 0.47) * 2.2


def draw():
    pixels = bytearray(WIDTH * HEIGHT)

    def put(x, y, index):
        if 0 <= x < WIDTH and 0 <= y < HEIGHT:
            pixels[y * WIDTH + x] = index

    # Sky above and below the map, with a few stars.
    for y in range(BAND_TOP):
        for x in range(WIDTH):
            put(x, y, shade(SKY, (y % 40) / 400.0))
            if hash2(x, y, 3) < 0.004:
                put(x, y, shade(INK, 0.5 + hash2(x, y, 4) / 2))

    # The map.
    for row in range(MAP_HEIGHT):
        v = (row + 0.5) / MAP_HEIGHT
        for x in range(WIDTH):
            u = (x + 0.5) / WIDTH
            e = elevation(u, v)
            y = MAP_TOP + row
            if e > 0.0:
                put(x, y, shade(LAND, 0.15 + e * 1.2))
                # Towns cluster on the lower land, away from the poles.
                lit = fractal(u, v, 29) - 0.45
                if 0.12 < v < 0.88 and lit > 0 and hash2(x, row, 7) < lit * (1.0 - e) * 0.9:
                    put(x, y, shade(LIGHTS, hash2(x, row, 8)))
            else:
                depth = -e
                put(x, y, shade(OCEAN, 1.0 - depth * 2.2))

    # One meridian per zone, 15 degrees apart; Greenwich in the middle, brighter.
    for zone in range(-12, 13):
        x = int((zone + 12) * WIDTH / 24.0 + 0.5)
        x = min(x, WIDTH - 1)
        bright = 1.0 if zone == 0 else 0.35
        for y in range(MAP_TOP - 4, MAP_TOP + MAP_HEIGHT + 4):
            if zone == 0 or y % 3 != 0:
                put(x, y, shade(MERIDIAN, bright))
    # The equator, dotted.
    for x in range(0, WIDTH, 2):
        put(x, MAP_TOP + MAP_HEIGHT // 2, shade(MERIDIAN, 0.2))

    # The twilight band: hour offsets under their meridians.
    for y in range(BAND_TOP, HEIGHT):
        for x in range(WIDTH):
            put(x, y, shade(BAND, (y - BAND_TOP) / (HEIGHT - BAND_TOP - 1)))
    for zone in range(-12, 13):
        x = min(int((zone + 12) * WIDTH / 24.0 + 0.5), WIDTH - 1)
        for y in range(BAND_TOP, BAND_TOP + (6 if zone % 3 == 0 else 3)):
            put(x, y, shade(INK, 0.0))
        if zone % 3 == 0 and abs(zone) != 12:  # the edges have no room for a figure
            text = ("+" if zone > 0 else "") + str(zone)
            draw_text(put, x - text_width(text) // 2, BAND_TOP + 8, text, shade(INK, 0.0))
    return pixels


# A 3 x 5 pixel figure for each character the band needs, rows top down.
GLYPHS = {
    "0": ["111", "101", "101", "101", "111"],
    "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"],
    "3": ["111", "001", "011", "001", "111"],
    "6": ["111", "100", "111", "101", "111"],
    "9": ["111", "101", "111", "001", "111"],
    "+": ["000", "010", "111", "010", "000"],
    "-": ["000", "000", "111", "000", "000"],
}


def text_width(text):
    return len(text) * 4 - 1


def draw_text(put, left, top, text, index):
    for n, ch in enumerate(text):
        for dy, bits in enumerate(GLYPHS[ch]):
            for dx, bit in enumerate(bits):
                if bit == "1":
                    put(left + n * 4 + dx, top + dy, index)


def bmp(pixels, colours):
    stride = (WIDTH + 3) // 4 * 4
    rows = b"".join(
        bytes(pixels[y * WIDTH:(y + 1) * WIDTH]) + b"\0" * (stride - WIDTH)
        for y in reversed(range(HEIGHT)))  # bottom row first
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    offset = 14 + 40 + len(table)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    # 3780 pixels a metre: 96 to the inch.
    info_header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(rows),
                              3780, 3780, 256, 256)
    return file_header + info_header + table + rows


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "resources" / "about.bmp"
    out.write_bytes(bmp(draw(), palette()))
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
