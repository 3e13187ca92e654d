#!/usr/bin/env python3
"""Writes large inputs for the fuzz targets into a folder per target under the folder
given: inputs near the megabyte the fuzzers allow, of the shapes where a reader that is
not linear in its input would show it. Generated, so that the repository keeps only
small files."""
import os
import sys

out = sys.argv[1]
MB = 1 << 20

def tzif_alternating(n):
    """A version 2 zone file of n transitions between two summer-time types."""
    import struct
    def header(timecnt, typecnt, charcnt):
        return b"TZif2" + b"\0" * 15 + struct.pack(">6l", 0, 0, 0, timecnt, typecnt, charcnt)
    v1 = header(0, 1, 4) + struct.pack(">lBB", 0, 0, 0) + b"UTC\0"
    times = b"".join(struct.pack(">q", 1000 * i) for i in range(n))
    index = bytes(i % 2 for i in range(n))
    types = struct.pack(">lBB", 3600, 1, 0) + struct.pack(">lBB", 7200, 1, 0)
    v2 = header(n, 2, 4) + times + index + types + b"XDT\0" + b"\n\n"
    return v1 + v2


seeds = {
    "datafile": {
        "blank-lines": b"Paris,60,60\r\n" + b"\r\n" * (MB // 2 - 16) + b"Oslo,60,60",
        "blanks": b"Paris,60,60\r\n" + b" \t" * (MB // 2 - 16) + b"Oslo,60,60\r\n",
        "huge-name": b'"' + b"Name, " * (MB // 6 - 4) + b'",0,0\r\n',
        "open-quote": b'Paris,60,60\r\n"' + b"x,\r\n" * (MB // 4 - 8),
        "many-records": b"".join(b"Place %d,%d,60\r\n" % (i, i % 1440 - 720)
                                 for i in range(40000)),
        "many-fields": b",\r\n" * (MB // 3),
    },
    "zoneties": {
        "many-keys": b"".join(b"London,Region/Zone_%d\r\n" % i for i in range(40000)),
        "many-ties": b"London,Europe/London\r\n" * (MB // 24),
        "long-line": b"London," + b"A" * (MB - 16) + b"\r\n",
        "open-quote": b'"' + b"x" * (MB - 8) + b"\n",
        "blank-lines": b"\r\n" * (MB // 2 - 8),
    },
    "tzif": {
        # Summer times of two amounts by turns and never standard time: each is a new
        # amount, and the reader looks ahead for where summer time ends.
        "alternating-summer": tzif_alternating(100000),
    },
    "settings": {
        "huge-value.conf": b"[Start]\nTop=480\nLocation%201=" + b"a" * (MB - 64) + b"\n",
        "many-keys.conf": b"[Start]\n" + b"".join(b"k%d=v\n" % i for i in range(60000)),
        "many-sections.conf": b"".join(b"[s%d]\nx=1\n" % i for i in range(40000))
        + b"[Start]\nTop=480\n",
    },
    "localzone": {
        "long-digits": b"1" * MB,
        "long-fraction": b"0." + b"0" * (MB - 8) + b"1e5",
        "long-blanks": b" " * (MB - 4) + b"-300",
    },
    "variant": {
        "long-digits": b"1" * MB,
        "long-fraction": b"-0." + b"0" * (MB - 8) + b"1",
        "long-blanks": b" " * (MB - 4) + b"60",
    },
}

for target, files in seeds.items():
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data[:MB])
