#!/usr/bin/env python3
"""Checks the pictures against the table in README.md beside this script.

Every file the table lists must exist, be a PNG file and have the listed
size; every PNG file in the folder must be listed; pictures.h must name every
listed file, with the same size where it gives one (2x copies twice it,
dark-theme copies the same).  Prints each problem and
exits with status 1 when there is one, 0 otherwise.
"""

import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROW = re.compile(r"^\|\s*([\w.-]+\.png)\s*\|[^|]*\|\s*(\d+)\s*x\s*(\d+)\s*\|")
HEADER_ENTRY = re.compile(r'\{\s*\d+\s*,\s*"([\w.-]+\.png)"\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*"([\w.-]+\.png)"\s*)?\}')
DARK_ENTRY = re.compile(r'\{\s*"([\w.-]+\.png)"\s*,\s*"([\w.-]+\.png)"\s*,\s*"([\w.-]+\.png)"\s*\}')
HEADER_NAME = re.compile(r'"([\w.-]+\.png)"')


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


ICO_SIZES = [16, 24, 32, 48, 64, 128, 256]


def ico_problems(path):
    """The icon file must hold each size once, as a 32-bit DIB or a PNG of
    that size, its entries inside the file."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 6 or struct.unpack("<HHH", data[:6])[:2] != (0, 1):
        return ["program_icon.ico: not an icon file"]
    count = struct.unpack("<H", data[4:6])[0]
    sizes, problems = [], []
    for i in range(count):
        entry = data[6 + 16 * i:22 + 16 * i]
        if len(entry) < 16:
            return ["program_icon.ico: directory cut short"]
        w, h, _, _, _, bits, length, offset = struct.unpack("<BBBBHHII", entry)
        w, h = w or 256, h or 256
        blob = data[offset:offset + length]
        if len(blob) != length or length < 40:
            problems.append("program_icon.ico: entry %d lies outside the file" % i)
            continue
        if blob[:8] == b"\x89PNG\r\n\x1a\n":
            actual = struct.unpack(">II", blob[16:24])
        else:
            bw, bh, _, bc = struct.unpack("<iiHH", blob[4:16])
            actual = (bw, bh // 2)
            if bc != 32:
                problems.append("program_icon.ico: entry %d has %d bits per pixel" % (i, bc))
        if actual != (w, h) or w != h or bits != 32:
            problems.append("program_icon.ico: entry %d says %d x %d, holds %d x %d" % ((i, w, h) + actual))
        sizes.append(w)
    if sorted(sizes) != ICO_SIZES:
        problems.append("program_icon.ico: holds sizes %s, not %s" % (sorted(sizes), ICO_SIZES))
    return problems


def main():
    listed = {}
    with open(os.path.join(HERE, "README.md"), encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line)
            if m:
                listed[m.group(1)] = (int(m.group(2)), int(m.group(3)))
    problems = []
    if not listed:
        problems.append("README.md lists no pictures")
    for name, size in sorted(listed.items()):
        path = os.path.join(HERE, name)
        if not os.path.exists(path):
            problems.append("%s: listed but missing" % name)
            continue
        actual = png_size(path)
        if actual is None:
            problems.append("%s: not a PNG file" % name)
        elif actual != size:
            problems.append("%s: is %d x %d, listed as %d x %d" % ((name,) + actual + size))
    for name in sorted(os.listdir(HERE)):
        if name.endswith(".png") and name not in listed:
            problems.append("%s: not listed in README.md" % name)
    with open(os.path.join(HERE, "pictures.h"), encoding="utf-8") as f:
        header = f.read()
    for m in HEADER_ENTRY.finditer(header):
        name, size = m.group(1), (int(m.group(2)), int(m.group(3)))
        if name in listed and listed[name] != size:
            problems.append("%s: pictures.h says %d x %d" % ((name,) + size))
        double = m.group(4)
        if double and double in listed and listed[double] != (2 * size[0], 2 * size[1]):
            problems.append("%s: is not twice %s" % (double, name))
    for m in DARK_ENTRY.finditer(header):
        name, dark, dark2x = m.groups()
        if name in listed and dark in listed and listed[dark] != listed[name]:
            problems.append("%s: is not the size of %s" % (dark, name))
        if name in listed and dark2x in listed and listed[dark2x] != tuple(2 * v for v in listed[name]):
            problems.append("%s: is not twice %s" % (dark2x, name))
    named = set(HEADER_NAME.findall(header))
    for name in sorted(set(listed) - named):
        problems.append("%s: not named in pictures.h" % name)
    for name in sorted(named - set(listed)):
        problems.append("%s: named in pictures.h but not listed in README.md" % name)
    problems += ico_problems(os.path.join(HERE, "program_icon.ico"))
    for p in problems:
        print(p)
    print("%d pictures listed, %d problems" % (len(listed), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
