"""Prints the 16-bit samples of a greyscale PNG or a P5 PGM, one image row a
line, the file's first row first, decoded here from the bytes with zlib alone
(no image library), so that the program's encoders are checked against the
formats themselves."""
import re
import struct
import sys
import zlib


def png_rows(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("not a PNG")
    position, idat, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        crc, = struct.unpack(">I", data[position + 8 + length:position + 12 + length])
        if zlib.crc32(kind + body) != crc:
            sys.exit("bad CRC in " + kind.decode())
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (16, 0, 0):
        sys.exit("not 16-bit greyscale without interlace: %r" % (header,))
    raw = zlib.decompress(idat)
    stride, unit = 2 * width, 2
    previous, rows = bytearray(stride), []
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            a = row[x - unit] if x >= unit else 0
            b = previous[x]
            c = previous[x - unit] if x >= unit else 0
            if kind == 1:
                row[x] = (row[x] + a) & 255
            elif kind == 2:
                row[x] = (row[x] + b) & 255
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
            elif kind != 0:
                sys.exit("unknown filter %d" % kind)
        rows.append(row)
        previous = row
    return width, rows


def pgm_rows(data):
    # One whitespace byte ends the maxval: the samples may begin with any byte.
    header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+65535\s", data)
    if header is None:
        sys.exit("not a 16-bit P5 PGM")
    width, height = int(header.group(1)), int(header.group(2))
    body = data[header.end():]
    if len(body) != 2 * width * height:
        sys.exit("PGM body of %d bytes" % len(body))
    return width, [body[2 * width * y:2 * width * (y + 1)] for y in range(height)]


data = open(sys.argv[1], "rb").read()
width, rows = png_rows(data) if data[:4] == b"\x89PNG" else pgm_rows(data)
for row in rows:
    print(" ".join(str(v) for v in struct.unpack(">%dH" % width, bytes(row))))
