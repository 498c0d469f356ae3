#!/usr/bin/python3
"""Checks that the two files of one exported tile decode, in Pillow and in
netpbm's bmptopnm alike, and show the tile its settings describe.

Usage: tile_check.py ONE_BIT.bmp ELEMENT.bmp UPPER LOWER WIDTH_PX LYING

WIDTH_PX is the standing picture's width (the tile's width over the head's
diameter, rounded down); the picture is twice as high, and LYING (0 or 1)
turns it. What is checked:
  - both files decode in both readers to the picture size, the two readers
    agree on every pixel;
  - the one-bit file is white exactly where the element file holds an
    element (the same points plotted into both);
  - the element file holds the elements 1 to UPPER + LOWER + 1: the UPPER
    pips of the first half, the separator, the LOWER pips of the second half,
    each pip wholly on its own half (left and right when lying, top and bottom
    when standing) and the separator across the middle.

Exit status 0 when all holds, 1 otherwise (the reasons on standard output).
"""

import subprocess
import sys

from PIL import Image


def netpbm_pixels(path):
    """The pixels of bmptopnm's binary output, as grey values or RGB triples."""
    data = subprocess.run(["bmptopnm", path], capture_output=True, check=True).stdout
    fields = []
    position = 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        start = position
        while not data[position:position + 1].isspace():
            position += 1
        fields.append(data[start:position].decode())
    position += 1
    magic, width, height = fields[0], int(fields[1]), int(fields[2])
    body = data[position:]
    if magic == "P5":
        pixels = [(v, v, v) for v in body[:width * height]]
    elif magic == "P6":
        pixels = [tuple(body[i:i + 3]) for i in range(0, 3 * width * height, 3)]
    else:
        raise ValueError("%s: unexpected output %s of bmptopnm" % (path, magic))
    return width, height, pixels


def main(one_bit, element, upper, lower, width_px, lying):
    upper, lower, width_px, lying = int(upper), int(lower), int(width_px), lying == "1"
    size = (2 * width_px, width_px) if lying else (width_px, 2 * width_px)
    failures = []
    images = {}
    for path in (one_bit, element):
        image = Image.open(path)
        image.load()
        if image.size != size:
            failures.append("%s: Pillow reads %s, expected %s" % (path, image.size, size))
            continue
        images[path] = image
        width, height, pixels = netpbm_pixels(path)
        rgb = list(image.convert("RGB").getdata())
        if (width, height) != size:
            failures.append("%s: bmptopnm reads %s, expected %s" % (path, (width, height), size))
        elif pixels != rgb:
            failures.append("%s: Pillow and bmptopnm disagree" % path)
    if failures:
        print("\n".join(failures))
        return 1

    bits = images[one_bit].load()
    elements = images[element].load()
    width, height = size
    where = {}
    for y in range(height):
        for x in range(width):
            value = elements[x, y]
            if (bits[x, y] != 0) != (value != 0):
                failures.append("pixel (%d, %d): one-bit %d, element %d" % (x, y, bits[x, y], value))
                break
            if value:
                where.setdefault(value, []).append(x if lying else y)
        if failures:
            break
    expected = list(range(1, upper + lower + 2))
    if sorted(where) != expected:
        failures.append("elements %s, expected %s" % (sorted(where), expected))
    else:
        half = (width if lying else height) / 2
        separator = upper + 1
        for value, positions in where.items():
            first, last = min(positions), max(positions)
            if value < separator and not last < half:
                failures.append("upper pip %d reaches past the middle" % value)
            if value > separator and not first >= half:
                failures.append("lower pip %d reaches before the middle" % value)
            if value == separator and not first <= half <= last + 1:
                failures.append("the separator misses the middle")
    if failures:
        print("\n".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 7:
        print(__doc__)
        sys.exit(1)
    sys.exit(main(*sys.argv[1:]))
