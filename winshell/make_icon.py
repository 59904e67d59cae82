#!/usr/bin/env python3
"""Draws palmdexw's icon DIALOG_ICON: a 32 x 32 picture in the 16 standard colours.

A sheet of ruled text with a magnifying glass over it. Run it to rewrite palmdexw.ico:
    python3 winshell/make_icon.py winshell/palmdexw.ico
The .ico is committed, so a build never needs Python.
"""
import struct
import sys

# The 16 colours of the standard VGA palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_BLUE, SILVER, GREY, YELLOW, BLUE, CYAN, WHITE = 0, 4, 7, 8, 11, 12, 14, 15
TRANSPARENT = None
SIZE = 32


def draw():
    pixels = [[TRANSPARENT] * SIZE for _ in range(SIZE)]

    def put(x, y, colour):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            pixels[y][x] = colour

    # The sheet: white with a black outline and a folded corner.
    for y in range(2, 30):
        for x in range(4, 24):
            put(x, y, WHITE)
    for x in range(4, 24):
        put(x, 2, BLACK)
        put(x, 29, BLACK)
    for y in range(2, 30):
        put(4, y, BLACK)
        put(23, y, BLACK)
    for i in range(5):
        for x in range(23 - i, 24):
            put(x, 2 + i, TRANSPARENT)
        put(23 - 5 + i, 2 + i, BLACK)
        put(18, 2 + i, BLACK)
        put(18 + i, 7, BLACK)
        for x in range(19, 18 + i):
            put(x, 2 + i, SILVER)

    # Ruled text lines.
    for y in range(9, 28, 3):
        for x in range(7, 21):
            put(x, y, DARK_BLUE if (x + y) % 5 else GREY)

    # The magnifying glass: a ring with a light lens and a handle towards the lower right.
    cx, cy, outer, inner = 17, 15, 7.5, 5.5
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            if d <= inner:
                put(x, y, CYAN if (x - cx) + (y - cy) < -3 else WHITE)
            elif d <= outer:
                put(x, y, BLACK if d > outer - 0.8 or d < inner + 0.8 else BLUE)
    for i in range(8):
        for w in range(3):
            put(22 + i + w - 1, 20 + i, BLACK if w != 1 else YELLOW)
            put(22 + i + w - 1, 21 + i, BLACK)
    return pixels


def ico_bytes(pixels):
    # XOR bitmap: 4 bits per pixel, rows bottom-up, each row padded to 4 bytes (16 bytes here).
    xor_rows = []
    and_rows = []
    for y in reversed(range(SIZE)):
        row = pixels[y]
        nibbles = [0 if c is None else c for c in row]
        xor_rows.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2)))
        # AND mask: 1 bit per pixel, 1 where the pixel is transparent.
        bits = 0
        for x in range(SIZE):
            bits = (bits << 1) | (1 if row[x] is None else 0)
        and_rows.append(bits.to_bytes(4, "big"))
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    # BITMAPINFOHEADER: the height counts the XOR and AND bitmaps together.
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0,
                         SIZE * SIZE // 2 + SIZE * 4, 0, 0, 16, 0)
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    # ICONDIR and one ICONDIRENTRY.
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "palmdexw.ico"
    with open(out, "wb") as f:
        f.write(ico_bytes(draw()))


if __name__ == "__main__":
    main()
