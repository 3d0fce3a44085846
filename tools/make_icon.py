#!/usr/bin/env python3
"""Writes the host executable's icon file (penwick.ico) with nine 32-bit images.

The images are 16, 20, 24, 32, 40, 48, 64, 128 and 256 pixels square, each an uncompressed 32-bit BGRA
bitmap with its (all-clear) AND mask, as Windows icon groups hold them. The picture is drawn here: a
navy rounded square (0x24324A) with a coral dot (0xFF5E43), edges smoothed by 4 x 4 supersampling.
"""

import argparse
import struct
import sys

SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)
NAVY = (0x24, 0x32, 0x4A)
CORAL = (0xFF, 0x5E, 0x43)
SAMPLES = 4


def _inside_rounded_square(x, y, radius):
    """Whether (x, y) in the unit square lies inside a square with corners of `radius`."""
    cx = min(max(x, radius), 1.0 - radius)
    cy = min(max(y, radius), 1.0 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def _inside_dot(x, y):
    return (x - 0.5) ** 2 + (y - 0.5) ** 2 <= 0.22 ** 2


def render(size):
    """Returns the rows of the picture, top row first, each a list of (r, g, b, a)."""
    rows = []
    step = 1.0 / (size * SAMPLES)
    for py in range(size):
        row = []
        for px in range(size):
            navy = coral = 0
            for sy in range(SAMPLES):
                y = (py * SAMPLES + sy + 0.5) * step
                for sx in range(SAMPLES):
                    x = (px * SAMPLES + sx + 0.5) * step
                    if _inside_dot(x, y):
                        coral += 1
                    elif _inside_rounded_square(x, y, 0.22):
                        navy += 1
            covered = navy + coral
            if covered == 0:
                row.append((0, 0, 0, 0))
                continue
            # Colour of the covered part, alpha from the coverage.
            r, g, b = (round((n * navy + c * coral) / covered) for n, c in zip(NAVY, CORAL))
            row.append((r, g, b, round(255 * covered / (SAMPLES * SAMPLES))))
        rows.append(row)
    return rows


def bitmap_entry(size):
    """The icon image of `size`: BITMAPINFOHEADER, BGRA rows bottom-up, then the AND mask."""
    rows = render(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)
    return header + bytes(pixels) + mask


def icon_file():
    images = [bitmap_entry(size) for size in SIZES]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        dimension = 0 if size == 256 else size  # 0 stands for 256 in the directory
        out += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", help="path of the .ico file to write")
    args = parser.parse_args()
    data = icon_file()
    with open(args.output, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
