#!/usr/bin/env python3
"""Exit 1 when a small icon is blurred: inside its face every pixel must be whole, the
face's white, the hands' ink or the second hand's red, with no grey between, and the
hands must be there.

    icon-sharp.py ICON.png
"""
import struct
import sys
import zlib


def rgba_rows(data):
    """The rows of an 8-bit RGBA PNG, unfiltered."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 6), "not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for j in range(height):
        f, line = raw[j * (stride + 1)], bytearray(raw[j * (stride + 1) + 1:(j + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b, c = prev[i], prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, rows


def main(path):
    width, height, rows = rgba_rows(open(path, "rb").read())
    # The face: within three pixels of the rim, which is all a small icon's rim takes.
    inner = width / 2 - 3
    blurred, ink = [], 0
    for j in range(height):
        for i in range(width):
            if (i + 0.5 - width / 2) ** 2 + (j + 0.5 - height / 2) ** 2 >= inner * inner:
                continue
            r, g, b, a = rows[j][i * 4:i * 4 + 4]
            white = a == 255 and min(r, g, b) >= 0xF0
            dark = a == 255 and max(r, g, b) <= 0x40
            red = a == 255 and r >= 0xB0 and max(g, b) <= 0x40
            ink += dark
            if not (white or dark or red):
                blurred.append("(%d,%d)" % (i, j))
    if blurred:
        sys.exit("%s: pixels between face and ink: %s" % (path, " ".join(blurred)))
    if ink < width / 2:
        sys.exit("%s: no hands (%d dark pixels)" % (path, ink))


if __name__ == "__main__":
    main(sys.argv[1])
