#!/usr/bin/env python3
"""Puts renders side by side in one PNG picture, for the pictures in docs/.

Usage: side_by_side.py OUT.png LEFT.ppm RIGHT.ppm [--middle FRACTION]

Each input is a binary PPM with 8-bit samples, as POV-Ray writes it with
+FP8; all must be of one height. With --middle, only the middle FRACTION
of each render's width and height is kept, a closer look at the same view.
"""
import struct
import sys
import zlib


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        sys.exit(f"{path}: not a binary PPM of 8-bit samples")
    width, height = int(fields[1]), int(fields[2])
    rows = [data[at + 3 * width * y:at + 3 * width * (y + 1)] for y in range(height)]
    return width, height, rows


def middle(picture, fraction):
    width, height, rows = picture
    w, h = int(width * fraction), int(height * fraction)
    x0, y0 = (width - w) // 2, (height - h) // 2
    return w, h, [row[3 * x0:3 * (x0 + w)] for row in rows[y0:y0 + h]]


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main(arguments):
    fraction = 1.0
    if "--middle" in arguments:
        k = arguments.index("--middle")
        fraction = float(arguments[k + 1])
        del arguments[k:k + 2]
    if len(arguments) < 3:
        sys.exit(__doc__.strip())
    pictures = [middle(read_ppm(p), fraction) for p in arguments[1:]]
    height = pictures[0][1]
    if any(p[1] != height for p in pictures):
        sys.exit("the renders are not of one height")
    gap = b"\xff\xff\xff" * 4
    rows = [gap.join(p[2][y] for p in pictures) for y in range(height)]
    width = sum(p[0] for p in pictures) + 4 * (len(pictures) - 1)
    write_png(arguments[0], width, height, rows)


if __name__ == "__main__":
    main(sys.argv[1:])
