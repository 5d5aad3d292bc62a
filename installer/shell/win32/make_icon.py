#!/usr/bin/env python3
"""Writes tolvane.ico: the program's icon, a 32 x 32 and a 16 x 16 image in
16 colours. The picture is a package box with an arrow pointing into it.
Run it again after changing the picture; the .ico is kept in the tree so the
build needs no Python."""
import struct
import sys

# The standard 16-colour palette, as (r, g, b).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_YELLOW, GREY, YELLOW, BLUE, WHITE = 0, 3, 8, 11, 12, 15
TRANSPARENT = None


def pixel(x, y, size):
    """Colour index at (x, y), counted from the top-left, or TRANSPARENT."""
    u, v = x * 32 // size, y * 32 // size  # draw on a 32-unit grid
    # Box: lower half, outlined in black, yellow front, darker top band.
    if 14 <= v <= 30 and 3 <= u <= 28:
        if v in (14, 30) or u in (3, 28):
            return BLACK
        if v <= 17:
            return DARK_YELLOW
        return YELLOW
    # Arrow: a shaft and a head pointing down into the box.
    if 1 <= v <= 9 and 13 <= u <= 18:
        return BLUE
    if 10 <= v <= 16 and abs(u - 15.5) <= (16 - v) + 0.5:
        return BLUE
    return TRANSPARENT


def image(size):
    rows_xor, rows_and = [], []
    for y in range(size - 1, -1, -1):  # bitmaps are stored bottom-up
        nibbles, mask = [], []
        for x in range(size):
            c = pixel(x, y, size)
            nibbles.append(0 if c is None else c)
            mask.append(1 if c is None else 0)
        row = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        rows_xor.append(row + b"\0" * (-len(row) % 4))
        bits = bytes(
            sum(mask[i + k] << (7 - k) for k in range(8) if i + k < size)
            for i in range(0, size, 8))
        rows_and.append(bits + b"\0" * (-len(bits) % 4))
    xor, andm = b"".join(rows_xor), b"".join(rows_and)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(xor) + len(andm), 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + xor + andm


def main(path):
    images = [(32, image(32)), (16, image(16))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tolvane.ico")
