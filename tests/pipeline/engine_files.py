"""Reads the files a run writes for terrain engines as their importers do.

raw FILE WIDTH   16-bit RAW as Unity's importer takes it: the height from the
                 file's size and the width, little-endian samples, the first
                 row the northern one; one image row a line.
json FILE        the sidecar through Python's json, each value on a line as
                 its path (keys and list indices joined by dots) and the value
                 in JSON.
wkt FILE         the sidecar's reference system as WKT, as it stands.
"""
import json
import struct
import sys


def raw(path, width):
    data = open(path, "rb").read()
    if len(data) % (2 * width):
        sys.exit("%d bytes are no whole rows of %d samples" % (len(data), width))
    height = len(data) // (2 * width)
    for y in range(height):
        row = data[2 * width * y:2 * width * (y + 1)]
        print(" ".join(str(v) for v in struct.unpack("<%dH" % width, row)))


def flatten(path, value):
    if isinstance(value, dict):
        for key, item in value.items():
            flatten(path + [key], item)
    elif isinstance(value, list):
        for index, item in enumerate(value):
            flatten(path + [str(index)], item)
    else:
        print(".".join(path), json.dumps(value))


if sys.argv[1] == "raw":
    raw(sys.argv[2], int(sys.argv[3]))
elif sys.argv[1] == "wkt":
    sys.stdout.write(json.load(open(sys.argv[2]))["crs"]["wkt"])
else:
    flatten([], json.load(open(sys.argv[2])))
