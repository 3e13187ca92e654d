#!/usr/bin/env python3
"""Draws the program's icon for the desktop: a small analog face at ten past ten, white
with a dark rim, twelve marks and two kite-shaped hands as the program draws its clocks.
Writes the scalable SVG and PNGs of 16 to 256 pixels into the hicolor theme's layout:

    python3 scripts/make-icon.py [folder]          # default: packaging/icons
    python3 scripts/make-icon.py --check [folder]  # exit 1 if the files differ

Only +, -, * and / on floats (sine and cosine by their series), so every Python draws
the same pixels. --check compares the decoded pixels, not the compressed bytes, which
may differ between zlib builds.
"""
import struct
import sys
import zlib
from pathlib import Path

ICON = "example.dorvik.Vintora"
SIZES = [16, 22, 24, 32, 48, 64, 128, 256]
PI = 3.141592653589793
# Up to this size the marks and hands are drawn with hard edges, each pixel ink or face.
SHARP = 22

# The face, in units of the icon's side, the centre at (0.5, 0.5).
RADIUS = 0.46     # outer edge of the rim
RIM = 0.055       # the rim's width
INK = (0x20, 0x20, 0x20)
RIM_COLOUR = (0x40, 0x48, 0x58)
FACE = (0xFF, 0xFF, 0xFF)
SECOND = (0xC0, 0x20, 0x20)


def sin(x):
    while x > PI:
        x -= 2 * PI
    while x < -PI:
        x += 2 * PI
    term, total = x, x
    for n in range(1, 14):
        term = -term * x * x / ((2 * n) * (2 * n + 1))
        total += term
    return total


def cos(x):
    return sin(x + PI / 2)


def direction(turn):
    """A unit vector at the given fraction of a turn, clockwise from twelve, y down."""
    a = 2 * PI * turn
    return sin(a), -cos(a)


def kite(turn, along, side, length):
    """A hand's outline: centre, side point, tip, other side point."""
    dx, dy = direction(turn)
    c = 0.5
    return [
        (c, c),
        (c + along * dx - side * dy, c + along * dy + side * dx),
        (c + length * dx, c + length * dy),
        (c + along * dx + side * dy, c + along * dy - side * dx),
    ]


def shapes(size):
    """The drawing in painting order: (kind, colour, geometry)."""
    # Up to 48 pixels the face is drawn to whole pixels: the rim out to the edge, the
    # marks two pixels wide about the centre, which lies between two pixels.
    snapped = size <= 48
    radius = 0.5 - 0.3 / size if snapped else RADIUS
    rim = max(1.5, int(RIM * size + 0.5)) / size if snapped else RIM
    r = radius - rim  # the white face
    out = [("disc", RIM_COLOUR, (0.5, 0.5, radius)), ("disc", FACE, (0.5, 0.5, r))]
    # Below 32 pixels twelve marks run together: the four quarters only.
    marks = range(0, 12, 3) if size < 32 else range(12)
    width = 2.0 / size if snapped else 0.045
    for k in marks:
        dx, dy = direction(k / 12)
        inner = 0.74 if k % 3 else 0.8 if size <= 16 else 0.68  # clear of the hands
        out.append(("line", INK, (0.5 + inner * r * dx, 0.5 + inner * r * dy,
                                  0.5 + 0.9 * r * dx, 0.5 + 0.9 * r * dy, width)))
    if size <= SHARP:
        # Kites a pixel wide blur into a grey blob: here the hands are straight strokes
        # of whole pixels, and the second hand is drawn where it has room.
        for turn, length, w in ((10 / 60, 0.92, 1.0), ((10 + 10 / 60) / 12, 0.62, 1.6)):
            dx, dy = direction(turn)
            out.append(("line", INK, (0.5, 0.5, 0.5 + length * r * dx, 0.5 + length * r * dy,
                                      w / size)))
        if size >= 22:
            dx, dy = direction(40 / 60)
            out.append(("line", SECOND, (0.5, 0.5, 0.5 + 0.85 * r * dx, 0.5 + 0.85 * r * dy,
                                         1.0 / size)))
        out.append(("disc", INK, (0.5, 0.5, 1.0 / size)))
        return out
    out.append(("polygon", INK, kite(10 / 60, r / 4, r / 11, 0.92 * r)))
    out.append(("polygon", INK, kite((10 + 10 / 60) / 12, r / 8, r / 8, 0.62 * r)))
    if size >= 48:
        dx, dy = direction(40 / 60)
        out.append(("line", SECOND, (0.5 - 0.18 * r * dx, 0.5 - 0.18 * r * dy,
                                     0.5 + 0.9 * r * dx, 0.5 + 0.9 * r * dy, 0.018)))
    out.append(("disc", INK, (0.5, 0.5, max(0.035, 1.0 / size))))
    return out


def sqrt(x):
    return x ** 0.5


def distance(kind, g, x, y):
    """Signed distance of (x, y) from the shape's edge, negative inside."""
    if kind == "disc":
        cx, cy, r = g
        return sqrt((x - cx) ** 2 + (y - cy) ** 2) - r
    if kind == "line":
        x1, y1, x2, y2, w = g
        vx, vy = x2 - x1, y2 - y1
        t = ((x - x1) * vx + (y - y1) * vy) / (vx * vx + vy * vy)
        t = 0.0 if t < 0 else 1.0 if t > 1 else t
        return sqrt((x - x1 - t * vx) ** 2 + (y - y1 - t * vy) ** 2) - w / 2
    # A convex polygon, clockwise or not: the largest distance outside its edges.
    pts = g
    area = 0.0
    for i in range(len(pts)):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
        area += ax * by - bx * ay
    sign = 1.0 if area > 0 else -1.0
    d = -1e9
    for i in range(len(pts)):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
        ex, ey = bx - ax, by - ay
        n = sqrt(ex * ex + ey * ey)
        d = max(d, sign * ((x - ax) * ey - (y - ay) * ex) / n)
    return d


def bounds(kind, g):
    if kind == "disc":
        cx, cy, r = g
        return cx - r, cy - r, cx + r, cy + r
    if kind == "line":
        x1, y1, x2, y2, w = g
        return min(x1, x2) - w, min(y1, y2) - w, max(x1, x2) + w, max(y1, y2) + w
    xs, ys = [p[0] for p in g], [p[1] for p in g]
    return min(xs), min(ys), max(xs), max(ys)


def render(size):
    """Rows of RGBA bytes. Each shape covers a pixel by its distance from the pixel's
    centre, a pixel's width of soft edge; colours are laid over in painting order."""
    px = [[0.0, 0.0, 0.0, 0.0] for _ in range(size * size)]  # premultiplied
    for n, (kind, colour, g) in enumerate(shapes(size)):
        hard = size <= SHARP and n >= 2  # all but the rim and the face's edge
        x0, y0, x1, y1 = bounds(kind, g)
        cols = range(max(0, int(x0 * size) - 1), min(size, int(x1 * size) + 2))
        rows = range(max(0, int(y0 * size) - 1), min(size, int(y1 * size) + 2))
        for j in rows:
            for i in cols:
                d = distance(kind, g, (i + 0.5) / size, (j + 0.5) / size) * size
                a = 0.5 - d
                if hard:
                    a = 1.0 if d < 0 else 0.0
                if a <= 0:
                    continue
                a = 1.0 if a > 1 else a
                p = px[j * size + i]
                keep = 1 - a
                p[0] = colour[0] / 255 * a + p[0] * keep
                p[1] = colour[1] / 255 * a + p[1] * keep
                p[2] = colour[2] / 255 * a + p[2] * keep
                p[3] = a + p[3] * keep
    out = bytearray()
    for j in range(size):
        out.append(0)  # filter: none
        for i in range(size):
            r, g, b, a = px[j * size + i]
            if a <= 0:
                out += b"\0\0\0\0"
                continue
            out += bytes(int(v / a * 255 + 0.5) for v in (r, g, b))
            out.append(int(a * 255 + 0.5))
    return bytes(out)


def png(size, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def png_pixels(data):
    """The raw rows of a PNG this script wrote (one IDAT, no filters)."""
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    return zlib.decompress(idat)


def svg():
    def f(v):
        return "%.2f" % (v * 256)

    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
             'viewBox="0 0 256 256">']
    for kind, colour, g in shapes(256):
        fill = "#%02x%02x%02x" % colour
        if kind == "disc":
            lines.append('  <circle cx="%s" cy="%s" r="%s" fill="%s"/>'
                         % (f(g[0]), f(g[1]), f(g[2]), fill))
        elif kind == "line":
            lines.append('  <line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" '
                         'stroke-width="%s" stroke-linecap="round"/>'
                         % (f(g[0]), f(g[1]), f(g[2]), f(g[3]), fill, f(g[4])))
        else:
            points = " ".join("%s,%s" % (f(x), f(y)) for x, y in g)
            lines.append('  <polygon points="%s" fill="%s"/>' % (points, fill))
    lines.append("</svg>")
    return ("\n".join(lines) + "\n").encode()


def files():
    """(path below the folder, bytes, pixels to compare or None)."""
    yield "hicolor/scalable/apps/%s.svg" % ICON, svg(), None
    for size in SIZES:
        raw = render(size)
        yield "hicolor/%dx%d/apps/%s.png" % (size, size, ICON), png(size, raw), raw


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    folder = Path(args[0]) if args else Path(__file__).resolve().parent.parent / "packaging/icons"
    stale = []
    for name, data, raw in files():
        path = folder / name
        if check:
            if not path.exists():
                stale.append(name)
            elif raw is None and path.read_bytes() != data:
                stale.append(name)
            elif raw is not None and png_pixels(path.read_bytes()) != raw:
                stale.append(name)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    if stale:
        print("not what %s draws: %s; run it again" % (Path(__file__).name, ", ".join(stale)),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
