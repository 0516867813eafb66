#!/usr/bin/env python3
"""Draws the verifier's pictures and writes them as PNG files.

    python3 verifier/res/make_pictures.py [OUTPUT_FOLDER]
    python3 verifier/res/make_pictures.py --icons ICON_THEME_FOLDER [NAME]

Without an argument the files are written beside this script, with
program_icon.ico (the program icon of the Windows programs: 16 to 256 pixels
in one icon file).  With --icons
only the program icon is drawn, as a desktop icon theme holds it:
<size>x<size>/apps/NAME.png for 16, 24, 32, 48, 64, 128 and 256 pixels and
scalable/apps/NAME.svg (the same shapes as vectors); NAME defaults to
"quillseal-verifier".  Only the
standard library is used: a small anti-aliased rasteriser (every pixel is
sampled on a 4 x 4 grid), a tiny pixel font for the words on the pictures,
and zlib + struct for the PNG files.  The output is deterministic, so running
the script again gives byte-identical files.

Every picture has a transparent background: the report view lays its
traffic lights and buttons on white (its page) or, in a dark theme, on the
window's colour.  Every picture is also drawn at twice the size
(NAME_2x.png), for 2x screens.  The pictures whose dark parts would vanish
on a dark window colour (the traffic lights' housing, the word "Signer" of
the Add and Delete pictures) have dark-theme copies, NAME_dark.png and
NAME_dark_2x.png, that the program shows when the window colour is dark.
"""

import math
import os
import struct
import sys
import zlib

SS = 4  # samples per pixel along each axis

# ---------------------------------------------------------------- colours

WHITE = (255, 255, 255)
INK = (34, 38, 46)            # outlines and dark text
GREY_LINE = (150, 156, 166)   # "text lines" on sheets
PAPER = (255, 255, 255)
CREAM = (255, 248, 226)
BLUE = (30, 90, 200)
BLUE_DARK = (18, 52, 130)
BLUE_LIGHT = (200, 225, 255)
RED = (210, 30, 30)
RED_DARK = (130, 14, 14)
GREEN = (30, 160, 70)
GREEN_DARK = (14, 96, 40)
GOLD = (190, 140, 40)
SKIN = (255, 204, 92)         # the thumbs
SKIN_DARK = (150, 90, 20)
FOLDER = (246, 200, 84)
FOLDER_BACK = (214, 160, 50)
FOLDER_EDGE = (140, 96, 20)

# Dark-theme copies (NAME_dark.png): the parts that are dark on the light
# copies are drawn in these, which stand out from a dark window colour by
# at least 3:1 (WCAG contrast; on #2d2d2d the housing's darkest grey gives
# 3.7, the strike 5.0, the word 7.3; on #353535 3.3, 4.5 and 6.5).
WORD_ON_DARK = (150, 190, 255)       # the word "Signer"
STRIKE_ON_DARK = (255, 110, 100)     # its red strike
SLEEVE_ON_DARK = (90, 145, 235)
SLEEVE_EDGE_ON_DARK = (175, 200, 255)
HOUSING_ON_DARK = ((165, 170, 180), (128, 132, 140))  # top and bottom of its gradient
HOUSING_EDGE_ON_DARK = (195, 199, 207)


def rgba(c, a=1.0):
    return (c[0], c[1], c[2], a)


def mix(c1, c2, t):
    return tuple(c1[i] + (c2[i] - c1[i]) * t for i in range(3))


# ---------------------------------------------------------------- geometry

def circle(cx, cy, r, n=None):
    if n is None:
        n = max(20, int(2 * math.pi * r * 2))
    return [(cx + r * math.cos(2 * math.pi * k / n),
             cy + r * math.sin(2 * math.pi * k / n)) for k in range(n)]


def ellipse(cx, cy, rx, ry, n=None):
    if n is None:
        n = max(20, int(2 * math.pi * max(rx, ry) * 2))
    return [(cx + rx * math.cos(2 * math.pi * k / n),
             cy + ry * math.sin(2 * math.pi * k / n)) for k in range(n)]


def arc(cx, cy, r, a0, a1, n=None):
    """Points on an arc from angle a0 to a1 (degrees, y down, clockwise)."""
    if n is None:
        n = max(6, int(abs(a1 - a0) / 360 * 2 * math.pi * r * 2))
    pts = []
    for k in range(n + 1):
        a = math.radians(a0 + (a1 - a0) * k / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def rrect(x0, y0, x1, y1, r):
    if r <= 0:
        return rect(x0, y0, x1, y1)
    pts = []
    pts += arc(x1 - r, y0 + r, r, -90, 0)
    pts += arc(x1 - r, y1 - r, r, 0, 90)
    pts += arc(x0 + r, y1 - r, r, 90, 180)
    pts += arc(x0 + r, y0 + r, r, 180, 270)
    return pts


def polygon_regular(cx, cy, r, n, start_deg):
    return [(cx + r * math.cos(math.radians(start_deg + 360 * k / n)),
             cy + r * math.sin(math.radians(start_deg + 360 * k / n)))
            for k in range(n)]


def segment(p, q, w):
    """A rectangle of width w around the segment p-q (butt ends)."""
    dx, dy = q[0] - p[0], q[1] - p[1]
    length = math.hypot(dx, dy)
    if length == 0:
        return None
    nx, ny = -dy / length * w / 2, dx / length * w / 2
    return [(p[0] + nx, p[1] + ny), (q[0] + nx, q[1] + ny),
            (q[0] - nx, q[1] - ny), (p[0] - nx, p[1] - ny)]


def stroke(pts, w, closed=False, round_ends=True):
    """Contours that together cover a polyline of width w (round joins)."""
    out = []
    seq = list(pts) + ([pts[0]] if closed else [])
    for a, b in zip(seq, seq[1:]):
        s = segment(a, b, w)
        if s:
            out.append(s)
    joints = seq if (round_ends or closed) else seq[1:-1]
    if w > 0.9:
        for p in joints:
            out.append(circle(p[0], p[1], w / 2, 16))
    return out


def transform(pts, fn):
    return [fn(x, y) for (x, y) in pts]


def area(pts):
    s = 0.0
    for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
        s += x0 * y1 - x1 * y0
    return s / 2


# ---------------------------------------------------------------- canvas

class Canvas:
    """A picture of w x h units drawn at `scale` pixels a unit (2 for the
    copies that a 2x screen shows at the same size)."""

    def __init__(self, w, h, background=None, scale=1):
        self.w, self.h = w * scale, h * scale
        self.k = SS * scale  # samples per unit
        self.sw, self.sh = self.w * SS, self.h * SS
        n = self.sw * self.sh
        if background is None:
            self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(n)]
        else:
            self.px = [[background[0] / 255, background[1] / 255,
                        background[2] / 255, 1.0] for _ in range(n)]
        self.opaque = background is not None

    # Contours in `shapes` are united, contours in `holes` cut out of them
    # (non-zero winding after orienting every contour by its role).
    def fill(self, paint, shapes, holes=()):
        edges = []
        for role, contours in ((1, shapes), (-1, holes)):
            for c in contours:
                if c is None or len(c) < 3:
                    continue
                if (area(c) > 0) != (role > 0):
                    c = c[::-1]
                pts = [(x * self.k, y * self.k) for (x, y) in c]
                for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
                    if y0 != y1:
                        edges.append((x0, y0, x1, y1, 1 if y1 > y0 else -1))
        if not edges:
            return
        ymin = max(0, int(math.floor(min(min(e[1], e[3]) for e in edges))))
        ymax = min(self.sh - 1, int(math.ceil(max(max(e[1], e[3]) for e in edges))))
        constant = None if callable(paint) else paint
        for j in range(ymin, ymax + 1):
            yc = j + 0.5
            xs = []
            for x0, y0, x1, y1, d in edges:
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append((x0 + (yc - y0) * (x1 - x0) / (y1 - y0), d))
            if not xs:
                continue
            xs.sort()
            wind = 0
            for k in range(len(xs) - 1):
                wind -= xs[k][1]
                if wind <= 0:
                    continue
                xa, xb = xs[k][0], xs[k + 1][0]
                i0 = max(0, int(math.ceil(xa - 0.5)))
                i1 = min(self.sw, int(math.ceil(xb - 0.5)))
                row = j * self.sw
                for i in range(i0, i1):
                    if constant is None:
                        c = paint((i + 0.5) / self.k, yc / self.k)
                    else:
                        c = constant
                    self._over(row + i, c)

    def _over(self, idx, c):
        a = c[3] if len(c) > 3 else 1.0
        if a <= 0:
            return
        p = self.px[idx]
        inv = 1.0 - a
        p[0] = c[0] / 255 * a + p[0] * inv
        p[1] = c[1] / 255 * a + p[1] * inv
        p[2] = c[2] / 255 * a + p[2] * inv
        p[3] = a + p[3] * inv

    def line(self, pts, w, paint, closed=False):
        self.fill(paint, stroke(pts, w, closed))

    def outlined(self, pts, fill_paint, edge_paint, w=1.0):
        self.fill(fill_paint, [pts])
        self.line(pts, w, edge_paint, closed=True)

    # Pixel-exact blocks (for the pixel font).
    def block(self, x, y, w, h, paint):
        self.fill(paint, [rect(x, y, x + w, y + h)])

    def text(self, x, y, s, paint, bold=False, scale=1):
        """Draws s with its cap top at (x, y); returns the width in pixels."""
        x, y = int(math.floor(x + 0.5)), int(math.floor(y + 0.5))  # keep glyphs crisp
        cx = x
        for ch in s:
            g = FONT[ch]
            for r, row in enumerate(g):
                run = None
                for col, bit in enumerate(row + "."):
                    if bit == "#" and run is None:
                        run = col
                    elif bit != "#" and run is not None:
                        wdt = col - run + (1 if bold else 0)
                        self.block(cx + run * scale, y + (r - 2) * scale,
                                   wdt * scale, scale, paint)
                        run = None
            cx += (len(g[0]) + (1 if bold else 0) + 1) * scale
        return cx - x - scale

    def pixels(self):
        """Down-samples to 8-bit straight RGBA rows."""
        rows = []
        n = SS * SS
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r = g = b = a = 0.0
                for sy in range(SS):
                    base = (y * SS + sy) * self.sw + x * SS
                    for sx in range(SS):
                        p = self.px[base + sx]
                        r += p[0]
                        g += p[1]
                        b += p[2]
                        a += p[3]
                a /= n
                if a > 0:
                    r, g, b = r / n / a, g / n / a, b / n / a
                row += bytes((_b(r), _b(g), _b(b), _b(a)))
            rows.append(row)
        return rows

    def save(self, path):
        """Writes the PNG file; returns the RGBA rows."""
        rows = self.pixels()
        if self.opaque:
            rgb = [bytes(v for i, v in enumerate(row) if i % 4 != 3) for row in rows]
            write_png(path, self.w, self.h, rgb, colour_type=2)
        else:
            write_png(path, self.w, self.h, rows, colour_type=6)
        return rows


def text_width(s, bold=False, scale=1):
    w = 0
    for ch in s:
        w += (len(FONT[ch][0]) + (1 if bold else 0) + 1) * scale
    return w - scale


def _b(v):
    return max(0, min(255, int(round(v * 255))))


def png_bytes(w, h, rows, colour_type):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    return png


def write_png(path, w, h, rows, colour_type):
    with open(path, "wb") as f:
        f.write(png_bytes(w, h, rows, colour_type))


def ico_bytes(images):
    """An icon file holding each (size, RGBA rows): 32-bit DIBs with their
    transparency mask below 256 pixels, which every Windows reads, and PNG at
    256, as Windows keeps its large icons."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for size, rows in images:
        if size >= 256:
            blob = png_bytes(size, size, rows, 6)
        else:
            # Bottom-up rows of BGRA, then the AND mask (1 = transparent),
            # each mask row padded to 32 bits.
            bgra = b"".join(bytes(b for i in range(0, len(r), 4) for b in (r[i + 2], r[i + 1], r[i], r[i + 3]))
                            for r in reversed(rows))
            stride = (size + 31) // 32 * 4
            mask = b""
            for r in reversed(rows):
                bits = bytearray(stride)
                for x in range(size):
                    if r[x * 4 + 3] == 0:
                        bits[x // 8] |= 0x80 >> (x % 8)
                mask += bytes(bits)
            header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(bgra) + len(mask), 0, 0, 0, 0)
            blob = header + bgra + mask
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)


# ---------------------------------------------------------------- pixel font
# A glyph is given as its rows from the cap top down: 7 rows of cap height
# (lower-case letters leave the first two empty), then up to 2 rows of
# descender.  _glyph adds two empty rows in front, which text() skips.

def _glyph(*rows):
    return ["." * len(rows[0])] * 2 + list(rows) + ["." * len(rows[0])] * (9 - len(rows))


FONT = {
    "S": _glyph(".###.", "#...#", "#....", ".###.", "....#", "#...#", ".###."),
    "T": _glyph("#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."),
    "O": _glyph(".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."),
    "P": _glyph("####.", "#...#", "#...#", "####.", "#....", "#....", "#...."),
    "I": _glyph("###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"),
    "D": _glyph("####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."),
    "E": _glyph("####", "#...", "#...", "###.", "#...", "#...", "####"),
    "X": _glyph("#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"),
    "Z": _glyph("#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"),
    "i": _glyph("#", ".", "#", "#", "#", "#", "#"),
    "g": _glyph("....", "....", ".###", "#..#", "#..#", "#..#", ".###", "...#", "###."),
    "n": _glyph("....", "....", "###.", "#..#", "#..#", "#..#", "#..#"),
    "e": _glyph("....", "....", ".##.", "#..#", "####", "#...", ".###"),
    "r": _glyph("...", "...", "#.#", "##.", "#..", "#..", "#.."),
    "d": _glyph("...#", "...#", ".###", "#..#", "#..#", "#..#", ".###"),
    "u": _glyph("....", "....", "#..#", "#..#", "#..#", "#..#", ".###"),
    "s": _glyph("....", "....", ".###", "#...", ".##.", "...#", "###."),
    "t": _glyph(".#.", ".#.", "###", ".#.", ".#.", ".#.", "..#"),
}


# ---------------------------------------------------------------- paints

def vgrad(y0, y1, c0, c1, a=1.0):
    def p(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return rgba(mix(c0, c1, t), a)
    return p


def radial(cx, cy, r, c0, c1, a=1.0):
    def p(x, y):
        t = min(1.0, math.hypot(x - cx, y - cy) / r)
        return rgba(mix(c0, c1, t * t), a)
    p.radial = (cx, cy, r, c0, c1, a)  # for the vector drawing
    return p


# ---------------------------------------------------------------- subjects

def traffic_light(lit, scale=1, dark=False):
    """24 x 62, the three lamps red, yellow, green from the top; one is lit.
    The dark-theme copy has a light grey housing with a lighter rim."""
    cv = Canvas(24, 62, None, scale)
    # Housing; its rounded corners keep the pixels (1,1), (23,1), (1,61) and
    # (23,61) clear, so they are pure white on the white page, where the view
    # flood-fills the corners.
    top, bottom = HOUSING_ON_DARK if dark else ((70, 74, 82), (30, 32, 38))
    cv.fill(vgrad(0, 62, top, bottom), [rrect(1, 0, 23, 62, 6)])
    edge = HOUSING_EDGE_ON_DARK if dark else (18, 18, 22)
    cv.line(rrect(1.5, 0.5, 22.5, 61.5, 5.5), 1.0, rgba(edge), closed=True)
    lamps = [("red", 11, (255, 60, 40), (80, 22, 20)),
             ("yellow", 31, (255, 205, 20), (86, 70, 18)),
             ("green", 51, (40, 220, 80), (18, 66, 32))]
    for name, cy, on, off in lamps:
        cv.fill(rgba((12, 12, 14)), [circle(12, cy, 8.6)])
        if name == lit:
            cv.fill(radial(10.5, cy - 2, 9.5, mix(on, WHITE, 0.55), on), [circle(12, cy, 7.4)])
            cv.fill(rgba(WHITE, 0.85), [ellipse(9.5, cy - 3.2, 2.4, 1.6)])
        else:
            cv.fill(radial(10.5, cy - 2, 9.5, mix(off, WHITE, 0.12), off), [circle(12, cy, 7.4)])
        # hood shadow over the top of each lamp
        cv.fill(rgba((0, 0, 0), 0.35), [arc(12, cy, 7.4, 200, 340) + arc(12, cy - 1.5, 7.4, 330, 210, 10)])
    return cv


def certificate(cv, ox=0, oy=0):
    """A certificate sheet with a border, text lines and a red seal."""
    T = lambda x, y: (x + ox, y + oy)
    sheet = transform(rect(2.5, 4.5, 37.5, 29.5), T)
    cv.fill(rgba((0, 0, 0), 0.18), [transform(rect(4, 6, 39, 31), T)])
    cv.outlined(sheet, rgba(CREAM), rgba(INK), 1.0)
    cv.line(transform(rect(5, 7, 35, 27), T), 1.0, rgba(GOLD), closed=True)
    # heading and text lines
    cv.line([T(12, 11), T(28, 11)], 2.0, rgba(BLUE_DARK))
    for y, x1 in ((15.5, 31), (19, 31), (22.5, 22)):
        cv.line([T(9, y), T(x1, y)], 1.0, rgba(GREY_LINE))
    # seal with ribbons
    cv.fill(rgba(RED_DARK), [transform([(27, 27), (25, 35), (28, 33.5), (30, 35.5), (30, 27)], T)])
    cv.fill(rgba(RED), [transform([(31, 27), (31, 35.5), (33, 33.5), (36, 35), (34, 27)], T)])
    cv.fill(rgba(RED_DARK), [transform(polygon_regular(30.5, 24.5, 6.2, 12, 0), T)])
    cv.fill(radial(29.5 + ox, 23.5 + oy, 5, (240, 80, 70), RED), [transform(circle(30.5, 24.5, 4.6), T)])
    cv.line(transform(circle(30.5, 24.5, 3.2), T), 0.7, rgba(WHITE, 0.7), closed=True)


def magnifier(cv, cx, cy, r, handle_to, glass=True, ring=2.2):
    hx, hy = handle_to
    ang = math.atan2(hy - cy, hx - cx)
    sx, sy = cx + (r + ring / 2) * math.cos(ang), cy + (r + ring / 2) * math.sin(ang)
    cv.line([(sx, sy), (hx, hy)], 4.2, rgba((90, 50, 20)))
    cv.line([(sx, sy), (sx + (hx - sx) * 0.25, sy + (hy - sy) * 0.25)], 2.6, rgba(INK))
    if glass:
        cv.fill(rgba(BLUE_LIGHT, 0.35), [circle(cx, cy, r)])
        cv.fill(rgba(WHITE, 0.55), [arc(cx, cy, r * 0.72, 200, 260) + arc(cx, cy, r * 0.5, 260, 200)])
    cv.fill(rgba(INK), [circle(cx, cy, r + ring)], [circle(cx, cy, r)])


def computer(cv, x0, y0, x1, y1):
    """A monitor with its stand; the screen is (x0..x1, y0..y1) outer frame."""
    mid = (x0 + x1) / 2
    cv.fill(rgba((110, 114, 122)), [[(mid - 3, y1), (mid + 3, y1), (mid + 4.5, y1 + 4), (mid - 4.5, y1 + 4)]])
    cv.outlined(rrect(mid - 8, y1 + 3.5, mid + 8, y1 + 6, 1.2), rgba((160, 164, 172)), rgba(INK), 0.9)
    cv.outlined(rrect(x0, y0, x1, y1, 2), rgba((190, 194, 200)), rgba(INK), 1.0)
    cv.fill(vgrad(y0, y1, (90, 150, 235), (30, 80, 180)), [rect(x0 + 2.5, y0 + 2.5, x1 - 2.5, y1 - 3.5)])
    cv.fill(rgba(WHITE, 0.25), [[(x0 + 2.5, y0 + 2.5), (x0 + 10, y0 + 2.5), (x0 + 2.5, y1 - 8)]])


def lookup(cv):
    """Magnifier over the letters "ID" and a computer."""
    computer(cv, 16, 2, 39, 21)
    # "ID" under the glass, bold
    magnifier(cv, 14, 15, 9.5, (2.5, 33), glass=False)
    cv.fill(rgba(WHITE, 0.92), [circle(14, 15, 9.5)])
    cv.fill(rgba(BLUE_LIGHT, 0.45), [circle(14, 15, 9.5)])
    w = text_width("ID", bold=True)
    cv.text(14 - w / 2 + 0.5, 11.5, "ID", rgba(RED), bold=True)
    cv.fill(rgba(WHITE, 0.6), [arc(14, 15, 7.6, 200, 250) + arc(14, 15, 6.0, 250, 200)])
    cv.fill(rgba(INK), [circle(14, 15, 11.7)], [circle(14, 15, 9.5)])


def thumb(cv, ox, oy, down=False, colour=SKIN, dark=False):
    """A thumbs-up hand in a 24 x 24 box at (ox, oy); flipped for thumbs-down."""
    def T(x, y):
        return (ox + x, oy + (24 - y if down else y))

    sleeve = transform(rrect(0.5, 10.5, 6.5, 23.5, 1), T)
    if dark:
        cv.outlined(sleeve, rgba(SLEEVE_ON_DARK), rgba(SLEEVE_EDGE_ON_DARK), 1.0)
    else:
        cv.outlined(sleeve, rgba(BLUE), rgba(BLUE_DARK), 1.0)
    # thumb
    th = [(6, 11)] + arc(10.4, 4.2, 2.9, 180, 360) + [(13.6, 11)]
    th = [(x, y) for (x, y) in th]
    cv.outlined(transform(th, T), rgba(colour), rgba(SKIN_DARK), 1.0)
    # fist with four fingers
    fist = rrect(6, 10, 21.5, 23.5, 3)
    cv.outlined(transform(fist, T), rgba(colour), rgba(SKIN_DARK), 1.0)
    for y in (13.5, 16.8, 20.1):
        cv.line([T(12.5, y), T(21.2, y)], 1.0, rgba(SKIN_DARK))
    cv.line([T(7.5, 12.5), T(12.5, 12.5)], 0.9, rgba(SKIN_DARK))
    cv.fill(rgba(WHITE, 0.35), [transform(rrect(8, 14.5, 11.5, 21.5, 1.5), T)])


def add_signer(cv, dark=False):
    thumb(cv, 8.5, 0.5, dark=dark)
    w = text_width("Signer", bold=True)
    cv.text(20 - w / 2, 26, "Signer", rgba(WORD_ON_DARK if dark else BLUE_DARK), bold=True)


def delete_signer(cv, dark=False):
    w = text_width("Signer", bold=True)
    cv.text(20 - w / 2, 2, "Signer", rgba(WORD_ON_DARK if dark else BLUE_DARK), bold=True)
    cv.line([(20 - w / 2 - 1.5, 7.5), (20 + w / 2 + 1.5, 5.5)], 1.5, rgba(STRIKE_ON_DARK if dark else RED))
    thumb(cv, 8.5, 11.5, down=True, dark=dark)


def add_signer_dark(cv):
    add_signer(cv, dark=True)


def delete_signer_dark(cv):
    delete_signer(cv, dark=True)


def stop_sign(cv):
    oct_start = 22.5
    cv.fill(rgba((0, 0, 0), 0.2), [polygon_regular(21, 19, 17.6, 8, oct_start)])
    cv.fill(rgba((120, 120, 120)), [polygon_regular(20, 18, 17.6, 8, oct_start)])
    cv.fill(rgba(WHITE), [polygon_regular(20, 18, 16.8, 8, oct_start)])
    cv.fill(vgrad(2, 34, (235, 50, 40), (170, 10, 10)), [polygon_regular(20, 18, 15.0, 8, oct_start)])
    w = text_width("STOP")
    cv.text(20 - w / 2 + 0.5, 14.5, "STOP", rgba(WHITE))


def check_signed(cv):
    """A magnifier over the word "Signed" on a signed sheet."""
    cv.fill(rgba((0, 0, 0), 0.15), [rect(4.5, 1.5, 31.5, 35.5)])
    cv.outlined(rect(3.5, 0.5, 30.5, 34.5), rgba(PAPER), rgba(INK), 1.0)
    cx, cy, r = 18.5, 16, 14.3
    sx, sy = cx + (r + 1) * 0.7071, cy + (r + 1) * 0.7071
    cv.line([(sx, sy), (38.2, 34.2)], 4.4, rgba((90, 50, 20)))
    cv.line([(sx, sy), (sx + 1.8, sy + 1.8)], 3.2, rgba(INK))
    cv.fill(rgba(WHITE), [circle(cx, cy, r)])
    cv.fill(rgba(BLUE_LIGHT, 0.45), [circle(cx, cy, r)])
    cv.fill(rgba(WHITE, 0.7), [arc(cx, cy, r * 0.84, 200, 250) + arc(cx, cy, r * 0.68, 250, 200)])
    w = text_width("Signed")
    cv.text(cx - w / 2, cy - 4, "Signed", rgba(BLUE_DARK))
    # a signature stroke under the word
    pts = [(cx - 9 + k * 0.9, cy + 7.5 - 1.5 * math.sin(k * 0.6)) for k in range(21)]
    cv.line(pts, 1.0, rgba(BLUE))
    cv.fill(rgba(INK), [circle(cx, cy, r + 1.9)], [circle(cx, cy, r)])


def zip_folder(cv):
    # back of the folder with its tab
    back = [(2, 6), (14, 6), (17, 9), (38, 9), (38, 33), (2, 33)]
    cv.outlined(back, rgba(FOLDER_BACK), rgba(FOLDER_EDGE), 1.0)
    front = rrect(2, 12, 38, 33.5, 1.5)
    cv.outlined(front, vgrad(12, 34, (255, 224, 120), FOLDER), rgba(FOLDER_EDGE), 1.0)
    # a zipper down the left of the front
    zx = 9
    cv.fill(rgba((90, 90, 96)), [rect(zx - 1.5, 12, zx + 1.5, 26)])
    for k in range(7):
        y = 12.5 + k * 2
        cv.block(zx - 3 if k % 2 == 0 else zx + 1, y, 2, 1.2, rgba((200, 200, 206)))
    cv.outlined(rrect(zx - 2.5, 24.5, zx + 2.5, 30.5, 1.2), rgba((215, 215, 222)), rgba(INK), 0.9)
    cv.fill(rgba(INK), [rect(zx - 0.6, 26.5, zx + 0.6, 28.8)])
    # the word
    w = text_width("ZIP", bold=True)
    cv.text(26 - w / 2, 18, "ZIP", rgba(INK), bold=True)


def running_exe(cv):
    """The word EXE running on two legs."""
    for y, x0 in ((7, 0.5), (11.5, 1.5), (16, 0.5)):
        cv.line([(x0, y), (x0 + 3.5, y)], 1.3, rgba(GREY_LINE))
    leg = rgba(BLUE_DARK)
    # back leg pushing off, front leg reaching forward
    cv.line([(16, 20), (12.5, 26.5), (6.5, 27.5)], 3.0, leg)
    cv.line([(28, 20), (33.5, 24.5), (32.5, 31)], 3.0, leg)
    cv.fill(rgba(RED), [ellipse(5.5, 28.3, 3.3, 2.1)])
    cv.fill(rgba(RED), [ellipse(34.5, 32.2, 3.5, 2.1)])
    cv.outlined(rrect(6.5, 2.5, 38.5, 21.5, 3), vgrad(2, 21, (70, 130, 230), BLUE_DARK), rgba(INK), 1.0)
    w = text_width("EXE", scale=2)
    cv.text(22.5 - w / 2, 5, "EXE", rgba(WHITE), scale=2)


def recover_envelope(cv):
    back = [(2.5, 17), (20, 7), (37.5, 17), (37.5, 34.5), (2.5, 34.5)]
    cv.outlined(back, rgba((205, 190, 160)), rgba(INK), 1.0)
    # the document, half drawn out
    cv.fill(rgba((0, 0, 0), 0.15), [rect(12, 3, 31, 28)])
    cv.outlined(rect(10.5, 1.5, 29.5, 27), rgba(PAPER), rgba(INK), 1.0)
    for y, x1 in ((6, 26), (9.5, 26), (13, 21)):
        cv.line([(13.5, y), (x1, y)], 1.0, rgba(GREY_LINE))
    # green arrow: drawn out
    cv.fill(rgba(GREEN), [[(33.5, 2), (38.5, 8), (35.5, 8), (35.5, 14), (31.5, 14), (31.5, 8), (28.5, 8)]])
    # front pocket of the envelope
    front = [(2.5, 17), (20, 26.5), (37.5, 17), (37.5, 34.5), (2.5, 34.5)]
    cv.outlined(front, vgrad(17, 34, (250, 240, 215), (228, 212, 178)), rgba(INK), 1.0)
    cv.line([(2.5, 34.5), (17, 25)], 0.9, rgba((160, 140, 100)))
    cv.line([(37.5, 34.5), (23, 25)], 0.9, rgba((160, 140, 100)))


def trusted_list(cv):
    """A list sheet headed with the word "Trusted"."""
    cv.fill(rgba((0, 0, 0), 0.15), [rect(2.5, 2, 39.5, 36)])
    cv.outlined(rect(0.5, 0.5, 38.5, 34.5), rgba(PAPER), rgba(INK), 1.0)
    cv.fill(vgrad(1, 11, (40, 170, 80), GREEN_DARK), [rect(1, 1, 38, 11)])
    w = text_width("Trusted")
    cv.text(19.5 - w / 2, 2.5, "Trusted", rgba(WHITE))
    for k in range(4):
        y = 15.5 + k * 5
        cv.line([(4, y - 0.5), (5.5, y + 1), (8, y - 2)], 1.2, rgba(GREEN))
        cv.line([(11, y), (33 if k % 2 == 0 else 28, y)], 1.2, rgba(GREY_LINE))


# 32 x 32 trust icons of the certificate viewer

def badge_check(cv, cx, cy, r, fill, edge):
    cv.fill(radial(cx - r * 0.3, cy - r * 0.3, r * 1.6, mix(fill, WHITE, 0.35), fill), [circle(cx, cy, r)])
    cv.line(circle(cx, cy, r - 0.5), 1.0, rgba(edge), closed=True)
    s = r / 13.0
    cv.line([(cx - 6.5 * s, cy + 0.5 * s), (cx - 2 * s, cy + 5.5 * s), (cx + 7 * s, cy - 5 * s)],
            3.4 * s, rgba(WHITE))


def icon_trusted(cv):
    badge_check(cv, 16, 16, 14.5, (30, 170, 70), GREEN_DARK)


def icon_not_trusted(cv):
    cv.fill(radial(11, 11, 24, (255, 232, 120), (240, 176, 20)), [circle(16, 16, 14.5)])
    cv.line(circle(16, 16, 14), 1.0, rgba((150, 100, 0)), closed=True)
    q = arc(16, 11.5, 5.0, 190, 400) + [(16, 17.8)]
    cv.line(q, 3.2, rgba(INK))
    cv.fill(rgba(INK), [circle(16, 23.8, 2.1)])


def clock(cv, cx, cy, r, hands=((0, 8), (90, 6))):
    cv.fill(rgba((0, 0, 0), 0.18), [circle(cx + 1, cy + 1, r)])
    cv.fill(rgba((60, 64, 72)), [circle(cx, cy, r)])
    cv.fill(radial(cx - 3, cy - 3, r * 1.5, WHITE, (215, 222, 232)), [circle(cx, cy, r - 2.2)])
    for k in range(12):
        a = math.radians(k * 30)
        l0 = r - 4.6 if k % 3 == 0 else r - 3.6
        cv.line([(cx + l0 * math.sin(a), cy - l0 * math.cos(a)),
                 (cx + (r - 2.8) * math.sin(a), cy - (r - 2.8) * math.cos(a))], 1.0, rgba(INK))
    for deg, length in hands:
        a = math.radians(deg)
        cv.line([(cx, cy), (cx + length * math.sin(a), cy - length * math.cos(a))], 1.8, rgba(INK))
    cv.fill(rgba(INK), [circle(cx, cy, 1.5)])


def icon_expired(cv):
    clock(cv, 14, 14, 13, hands=((300, 6), (60, 9)))
    cv.fill(rgba(WHITE), [circle(23.5, 23.5, 8.2)])
    cv.fill(radial(21, 21, 10, (245, 80, 70), RED), [circle(23.5, 23.5, 7)])
    cv.line([(20.5, 20.5), (26.5, 26.5)], 2.2, rgba(WHITE))
    cv.line([(26.5, 20.5), (20.5, 26.5)], 2.2, rgba(WHITE))


def icon_not_yet(cv):
    # an hourglass with all its sand still at the top
    frame = rgba((110, 70, 30))
    cv.outlined(rrect(5, 1.5, 27, 5, 1.2), rgba((170, 115, 55)), frame, 1.0)
    cv.outlined(rrect(5, 27, 27, 30.5, 1.2), rgba((170, 115, 55)), frame, 1.0)
    glass = [(8, 5), (24, 5), (24, 8), (17.5, 15.5), (17.5, 16.5), (24, 24), (24, 27), (8, 27),
             (8, 24), (14.5, 16.5), (14.5, 15.5), (8, 8)]
    cv.fill(rgba(BLUE_LIGHT, 0.8), [glass])
    cv.fill(rgba((236, 180, 60)), [[(9, 7.5), (23, 7.5), (23, 8), (17, 14.5), (15, 14.5), (9, 8)]])
    cv.fill(rgba((236, 180, 60)), [[(15.6, 14.5), (16.4, 14.5), (16.4, 26), (15.6, 26)]])
    cv.fill(rgba((236, 180, 60)), [[(13, 26), (16, 24.8), (19, 26)]])
    cv.line(glass, 1.0, rgba((60, 80, 120)), closed=True)
    cv.line([(8.5, 27), (8.5, 5)], 0.9, frame)
    cv.line([(23.5, 27), (23.5, 5)], 0.9, frame)


# 16 x 16 marks of the Trusted List dialog

def mark_kept(cv):
    cv.line([(3, 8.5), (6.5, 12), (13, 4)], 2.6, rgba(GREEN))


def mark_deleted(cv):
    cv.line([(3.5, 3.5), (12.5, 12.5)], 2.8, rgba(RED))
    cv.line([(12.5, 3.5), (3.5, 12.5)], 2.8, rgba(RED))


# program icon: a signed sheet with a red seal and a check mark

def program_icon(size, canvas=None, scale=1):
    """The icon of `size` pixels; scale 2 draws the same at twice the size."""
    cv = canvas(size, size) if canvas else Canvas(size, size, None, scale)
    k = size / 32.0

    def K(pts):
        return [(x * k, y * k) for (x, y) in pts]

    sheet = [(5, 1.5), (20, 1.5), (26, 7.5), (26, 30.5), (5, 30.5)]
    cv.fill(rgba((0, 0, 0), 0.2), [K([(x + 1, y + 1) for (x, y) in sheet])])
    cv.outlined(K(sheet), rgba(PAPER), rgba(INK), max(1.0, k))
    cv.fill(rgba((215, 220, 230)), [K([(20, 1.5), (20, 7.5), (26, 7.5)])])
    cv.line(K([(20, 1.5), (20, 7.5), (26, 7.5)]), max(0.8, k * 0.8), rgba(INK))
    if size >= 24:
        for y, x1 in ((8, 17), (12, 22), (16, 22), (20, 14)):
            cv.line(K([(8.5, y), (x1, y)]), max(1.0, k * 0.9), rgba(GREY_LINE))
    # seal
    cx, cy, r = 21.5 * k, 21 * k, 7.6 * k
    cv.fill(rgba(RED_DARK), [K([(17.5, 25), (15.5, 31.5), (18.5, 30), (20.5, 32), (21.5, 26)])])
    cv.fill(rgba(RED), [K([(22, 26), (23, 32), (25, 30), (28, 31.5), (26, 25)])])
    cv.fill(rgba(RED_DARK), [polygon_regular(cx, cy, r, 14, 0)])
    cv.fill(radial(cx - r * 0.3, cy - r * 0.3, r * 1.4, (250, 100, 90), RED), [circle(cx, cy, r * 0.82)])
    cv.line([(cx - 3.6 * k, cy + 0.2 * k), (cx - 1.0 * k, cy + 3.0 * k), (cx + 4.0 * k, cy - 3.2 * k)],
            max(1.3, 1.9 * k), rgba(WHITE))
    return cv


# ---------------------------------------------------------------- catalogue

def button(draw, scale=1):
    cv = Canvas(40, 36, None, scale)
    draw(cv)
    return cv


def small(draw, size, scale=1):
    cv = Canvas(size, size, None, scale)
    draw(cv)
    return cv


REPORT_BUTTONS = [
    ("bitmap138_certificates.png", certificate),
    ("bitmap178_lookup.png", lookup),
    ("bitmap157_add_signer.png", add_signer),
    ("bitmap139_delete_signer.png", delete_signer),
    ("bitmap165_stop.png", stop_sign),
    ("bitmap161_check_signed.png", check_signed),
    ("bitmap164_zip_folder.png", zip_folder),
    ("bitmap163_run_exe.png", running_exe),
    ("bitmap162_recover.png", recover_envelope),
]

TOOLBAR = [
    ("toolbar128_1_check.png", check_signed),
    ("toolbar128_2_recover.png", recover_envelope),
    ("toolbar128_3_open_run.png", running_exe),
    ("toolbar128_4_unzip.png", zip_folder),
    ("toolbar128_5_certificates.png", certificate),
    ("toolbar128_6_lookup.png", lookup),
    ("toolbar128_7_add.png", add_signer),
    ("toolbar128_8_delete.png", delete_signer),
    ("toolbar128_9_list_all.png", trusted_list),
]


# Pictures with a dark-theme copy, NAME_dark.png (and NAME_dark_2x.png).
DARK_BUTTONS = [
    ("bitmap157_add_signer.png", add_signer_dark),
    ("bitmap139_delete_signer.png", delete_signer_dark),
    ("toolbar128_7_add.png", add_signer_dark),
    ("toolbar128_8_delete.png", delete_signer_dark),
]

TRAFFIC_LIGHTS = [("green", "bitmap135_light_green"), ("yellow", "bitmap136_light_yellow"),
                  ("red", "bitmap137_light_red")]

SMALL = [
    ("bitmap141_issuer_trusted", icon_trusted, 32),
    ("bitmap142_issuer_not_trusted", icon_not_trusted, 32),
    ("bitmap158_cert_expired", icon_expired, 32),
    ("bitmap159_cert_not_yet_valid", icon_not_yet, 32),
    ("bitmap169_kept", mark_kept, 16),
    ("bitmap168_marked", mark_deleted, 16),
]


def pictures():
    """Yields (file name, canvas) for every picture: each at its size and
    drawn again at twice the size (NAME_2x.png), for 2x screens."""
    for scale, suffix in ((1, ".png"), (2, "_2x.png")):
        for lit, name in TRAFFIC_LIGHTS:
            yield name + suffix, traffic_light(lit, scale)
        for name, draw in REPORT_BUTTONS + TOOLBAR:
            yield name.replace(".png", suffix), button(draw, scale)
        for name, draw, size in SMALL:
            yield name + suffix, small(draw, size, scale)
        for size in (16, 32, 48, 128):
            yield "program_icon_%d%s" % (size, suffix), program_icon(size, scale=scale)
        for lit, name in TRAFFIC_LIGHTS:
            yield name + "_dark" + suffix, traffic_light(lit, scale, dark=True)
        for name, draw in DARK_BUTTONS:
            yield name.replace(".png", "_dark" + suffix), button(draw, scale)


# ---------------------------------------------------------------- vectors

class SvgCanvas:
    """Takes the drawing calls of Canvas and keeps them as SVG elements."""

    def __init__(self, w, h, background=None):
        self.w, self.h = w, h
        self.defs = []
        self.items = []

    def _paint(self, paint):
        gradient = getattr(paint, "radial", None)
        if gradient is None:
            c = paint
            a = c[3] if len(c) > 3 else 1.0
            colour = "#%02x%02x%02x" % tuple(int(round(v)) for v in c[:3])
            return colour if a >= 1 else '%s" fill-opacity="%.3g' % (colour, a)
        cx, cy, r, c0, c1, a = gradient
        gid = "g%d" % len(self.defs)
        # radial() mixes by the square of the distance: a few stops follow it.
        stops = "".join('<stop offset="%.2f" stop-color="#%02x%02x%02x"/>'
                        % ((t,) + tuple(int(round(v)) for v in mix(c0, c1, t * t)))
                        for t in (0, 0.25, 0.5, 0.75, 1))
        self.defs.append('<radialGradient id="%s" gradientUnits="userSpaceOnUse" cx="%.3f" cy="%.3f" r="%.3f">%s'
                         '</radialGradient>' % (gid, cx, cy, r, stops))
        return "url(#%s)" % gid

    @staticmethod
    def _path(pts, closed=True):
        d = "M" + " L".join("%.3f %.3f" % p for p in pts)
        return d + (" Z" if closed else "")

    def fill(self, paint, shapes, holes=()):
        d = " ".join(self._path(c) for c in list(shapes) + list(holes) if c and len(c) >= 3)
        if d:
            self.items.append('<path fill="%s" fill-rule="evenodd" d="%s"/>' % (self._paint(paint), d))

    def line(self, pts, w, paint, closed=False):
        self.items.append('<path fill="none" stroke="%s" stroke-width="%.3f" stroke-linecap="round" '
                          'stroke-linejoin="round" d="%s"/>'
                          % (self._paint(paint).replace("fill-opacity", "stroke-opacity"), w,
                             self._path(pts, closed)))

    def outlined(self, pts, fill_paint, edge_paint, w=1.0):
        self.fill(fill_paint, [pts])
        self.line(pts, w, edge_paint, closed=True)

    def save(self, path):
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                    % (self.w, self.h, self.w, self.h))
            if self.defs:
                f.write("<defs>%s</defs>\n" % "".join(self.defs))
            for item in self.items:
                f.write(item + "\n")
            f.write("</svg>\n")


ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def write_icons(theme, name):
    for size in ICON_SIZES:
        folder = os.path.join(theme, "%dx%d" % (size, size), "apps")
        os.makedirs(folder, exist_ok=True)
        program_icon(size).save(os.path.join(folder, name + ".png"))
    folder = os.path.join(theme, "scalable", "apps")
    os.makedirs(folder, exist_ok=True)
    program_icon(128, SvgCanvas).save(os.path.join(folder, name + ".svg"))


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--icons":
        write_icons(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "quillseal-verifier")
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for name, cv in pictures():
        rows = cv.save(os.path.join(out, name))
        if name.startswith("bitmap13") and "light" in name:
            # The view repaints the corners by flood fills seeded here: they
            # must be clear (white on the white page).
            k = 2 if name.endswith("_2x.png") else 1
            for x, y in ((1, 1), (23, 1), (1, 61), (23, 61)):
                if rows[y * k][x * k * 4 + 3] != 0:
                    sys.exit("%s: corner pixel (%d,%d) is not clear" % (name, x, y))
        print(name, cv.w, "x", cv.h)
    # The Windows programs' icon: every size of the desktop icons in one file.
    with open(os.path.join(out, "program_icon.ico"), "wb") as f:
        f.write(ico_bytes([(size, program_icon(size).pixels()) for size in ICON_SIZES]))
    print("program_icon.ico", ", ".join(str(size) for size in ICON_SIZES))


if __name__ == "__main__":
    main()
