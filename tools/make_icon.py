#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Draws tarmiq's icon, a target of rings on a teal disc, and writes it as a Windows .ico
with 16, 32 and 48 pixel images, each a PNG (RGBA): a sixth of the bitmaps' size, and read by
every Windows since Vista. Usage: make_icon.py OUTPUT.ico"""

import math
import struct
import sys
import zlib


def Pixel(x, y, size):
    # Sample four points per pixel so the rings' edges are smoothed.
    colour = [0.0, 0.0, 0.0, 0.0]
    for dx, dy in ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)):
        r = math.hypot(x + dx - size / 2, y + dy - size / 2) / (size / 2)
        if r > 0.96:
            continue
        ring = int(r * 4.0)
        rgb = (0x12, 0x7A, 0x8C) if ring % 2 else (0xF4, 0xF1, 0xE8)
        if r < 0.18:
            rgb = (0xE0, 0x4A, 0x2F)
        for i, value in enumerate((*rgb, 255)):
            colour[i] += value / 4
    return [round(value) for value in colour]


def Chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def Image(size):
    rows = b"".join(b"\0" + bytes(value for x in range(size) for value in Pixel(x, y, size))
                    for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return (b"\x89PNG\r\n\x1a\n" + Chunk(b"IHDR", header) + Chunk(b"IDAT", zlib.compress(rows, 9))
            + Chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2 or not sys.argv[1].endswith(".ico"):
        sys.exit("usage: make_icon.py OUTPUT.ico")
    sizes = (16, 32, 48)
    images = [Image(size) for size in sizes]
    offset = 6 + 16 * len(sizes)
    directory = struct.pack("<HHH", 0, 1, len(sizes))
    for size, image in zip(sizes, images):
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(sys.argv[1], "wb") as handle:
        handle.write(directory + b"".join(images))


if __name__ == "__main__":
    main()
