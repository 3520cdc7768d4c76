#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the five tone pictures tone0.bmp .. tone4.bmp (80 x 80, 16 colours).

Each picture is a black five-line staff on white with the notes that trace one
tone's pitch: none (tone 0, also the blank slot), a held half note (1), rising
(2), low then rising (3), falling (4). The output is byte-for-byte reproducible:

    python3 data/pictures/make_pictures.py [OUTPUT_DIR]
"""
import math
import struct
import sys
from pathlib import Path

SIZE = 80
STAFF_LINES = (21, 31, 41, 51, 61)
BLACK, WHITE = 0, 15  # indices into the standard 16-colour palette

# The 16-colour palette of Windows bitmaps (blue, green, red, reserved).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]

# A note: head box (left, top, right, bottom, inclusive), filled or hollow, and
# the stem: "down" from the head's left edge or "up" from its right edge, to y.
NOTES = {
    0: [],
    1: [((15, 23, 25, 29), False, "down", 55)],
    2: [((19, 33, 28, 39), True, "down", 65), ((54, 23, 63, 29), True, "down", 56)],
    3: [((18, 48, 27, 54), True, "up", 22), ((53, 33, 61, 39), True, "down", 65)],
    4: [((19, 23, 28, 29), True, "down", 56), ((53, 48, 61, 54), True, "up", 22)],
}


def inside_ellipse(px, py, cx, cy, a, b, angle):
    """Whether the centre of pixel (px, py) lies in the tilted ellipse."""
    dx, dy = px + 0.5 - cx, py + 0.5 - cy
    c, s = math.cos(angle), math.sin(angle)
    u = dx * c + dy * s
    v = -dx * s + dy * c
    return (u / a) ** 2 + (v / b) ** 2 <= 1.0


def draw_head(pixels, box, filled):
    left, top, right, bottom = box
    cx, cy = (left + right + 1) / 2, (top + bottom + 1) / 2
    width, height = right - left + 1, bottom - top + 1
    tilt = math.radians(-22)  # note heads lean up to the right
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if not inside_ellipse(x, y, cx, cy, width / 2 + 0.35, height / 2 - 0.2, tilt):
                continue
            # A half note's hole is a thin slanted oval: thick sides, thin top and bottom.
            if not filled and inside_ellipse(x, y, cx, cy, width / 2 - 2.2, height / 2 - 1.9,
                                             math.radians(-35)):
                continue
            pixels[y][x] = BLACK


def draw_stem(pixels, box, direction, end):
    left, top, right, bottom = box
    middle = (top + bottom) // 2
    if direction == "down":
        for y in range(middle, end + 1):
            pixels[y][left] = BLACK
    else:
        for y in range(end, middle + 1):
            pixels[y][right] = BLACK


def picture(tone):
    pixels = [[WHITE] * SIZE for _ in range(SIZE)]
    for y in STAFF_LINES:
        for x in range(SIZE):
            pixels[y][x] = BLACK
    for y in range(STAFF_LINES[0], STAFF_LINES[-1] + 1):
        pixels[y][0] = BLACK
    for box, filled, direction, end in NOTES[tone]:
        draw_head(pixels, box, filled)
        draw_stem(pixels, box, direction, end)
    return pixels


def bmp4(pixels):
    """A bottom-up 4-bit BMP with a BITMAPINFOHEADER."""
    height, width = len(pixels), len(pixels[0])
    row_bytes = ((width * 4 + 31) // 32) * 4
    rows = []
    for row in reversed(pixels):
        packed = bytearray()
        for x in range(0, width, 2):
            high = row[x]
            low = row[x + 1] if x + 1 < width else 0
            packed.append(high << 4 | low)
        packed.extend(b"\0" * (row_bytes - len(packed)))
        rows.append(bytes(packed))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    offset = 14 + 40 + len(palette)
    image = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(image), 4724, 4724, 16, 0)
    return header + info + palette + image


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    for tone in range(5):
        (out / f"tone{tone}.bmp").write_bytes(bmp4(picture(tone)))


if __name__ == "__main__":
    main()
