#!/usr/bin/env python3
"""Draws bitmap 5006, the settings dialog's 139 x 65 picture, as a 24-bit BMP.

Run once; the .bmp beside it is the committed result. A dusk gradient, three sound-wave
arcs and the letters "AAC", antialiased by distance to their strokes.
"""
import math
import struct
import sys

W, H = 139, 65


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def arc_dist(px, py, cx, cy, r, a0, a1):
    """Distance to an arc of radius r from angle a0 to a1 (degrees, counter-clockwise, y up)."""
    ang = math.degrees(math.atan2(cy - py, px - cx)) % 360
    lo, hi = a0 % 360, a1 % 360
    inside = lo <= ang <= hi if lo <= hi else (ang >= lo or ang <= hi)
    if inside:
        return abs(math.hypot(px - cx, py - cy) - r)
    ends = [(cx + r * math.cos(math.radians(a)), cy - r * math.sin(math.radians(a))) for a in (a0, a1)]
    return min(math.hypot(px - ex, py - ey) for ex, ey in ends)


def letter_a(x0):
    top, base, half = 17, 49, 10
    return [("seg", x0 + half, top, x0, base), ("seg", x0 + half, top, x0 + 2 * half, base),
            ("seg", x0 + 5, 38, x0 + 2 * half - 5, 38)]


STROKES = letter_a(58) + letter_a(82) + [("arc", 117, 33, 13, 50, 310)]
STROKE_HALF_WIDTH = 2.6
WAVES = [(24, 33, r) for r in (8, 15, 22)]


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def pixel(x, y):
    # Background: deep blue at the left to teal at the right, a little lighter at the top.
    t = x / (W - 1)
    c = mix((18, 32, 84), (20, 120, 128), t)
    c = mix(c, (255, 255, 255), 0.10 * (1 - y / (H - 1)))
    # Sound waves spreading to the right from a dot.
    d = math.hypot(x - 24, y - 33) - 3.0
    c = mix(c, (250, 196, 64), max(0.0, min(1.0, 0.5 - d)))
    for cx, cy, r in WAVES:
        d = arc_dist(x, y, cx, cy, r, -45, 45) - 1.4
        c = mix(c, (250, 196, 64), max(0.0, min(1.0, 0.5 - d)) * (1 - r / 40))
    # The letters, with a soft shadow first.
    def coverage(ox, oy):
        d = min(seg_dist(x - ox, y - oy, *s[1:]) if s[0] == "seg" else arc_dist(x - ox, y - oy, *s[1:])
                for s in STROKES)
        return max(0.0, min(1.0, STROKE_HALF_WIDTH + 0.5 - d))
    c = mix(c, (4, 10, 30), 0.45 * coverage(1.5, 1.5))
    c = mix(c, (255, 255, 255), coverage(0, 0))
    # A thin frame.
    if x in (0, W - 1) or y in (0, H - 1):
        c = mix(c, (8, 16, 40), 0.7)
    return c


def write_bmp(path):
    row_bytes = (W * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(W):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


if __name__ == "__main__":
    write_bmp(sys.argv[1] if len(sys.argv) > 1 else "5006.bmp")
