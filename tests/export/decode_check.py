#!/usr/bin/python3
"""Decodes the BMP files of the bitmap tests with two independent readers
(Pillow and netpbm's bmptopnm) and compares every pixel with what the test
meant to write.

Usage: decode_check.py CASE...  where each CASE names three files in the
current directory: CASE_1.bmp (one-bit), CASE_8.bmp (element) and CASE.txt:

    W H
    H lines of W characters '0'/'1'          (one-bit pixels, top row first)
    H lines of W numbers                      (element pixels, top row first)
    256 lines "r g b"                         (element palette)

Exit status 0 when every file decodes to the expected picture, 1 otherwise.
"""

import shutil
import subprocess
import sys

from PIL import Image

ONE_BIT_PALETTE = [(20, 20, 20), (255, 255, 255)]


def read_expected(case):
    with open(case + ".txt") as f:
        lines = f.read().splitlines()
    width, height = (int(v) for v in lines[0].split())
    bits = [[int(ch) for ch in line] for line in lines[1:1 + height]]
    elements = [[int(v) for v in line.split()] for line in lines[1 + height:1 + 2 * height]]
    palette = [tuple(int(v) for v in line.split()) for line in lines[1 + 2 * height:1 + 2 * height + 256]]
    assert all(len(row) == width for row in bits + elements), case + ".txt is malformed"
    assert len(palette) == 256, case + ".txt has no full palette"
    return width, height, bits, elements, palette


class Checker:
    def __init__(self):
        self.failures = []

    def fail(self, text):
        if len(self.failures) < 40:
            self.failures.append(text)
        else:
            self.failures[-1] = "... more mismatches"

    def compare(self, what, width, height, indices, palette, colour_at):
        """colour_at(x, y) gives the decoded (r, g, b) of a pixel."""
        for y in range(height):
            for x in range(width):
                want = palette[indices[y][x]]
                got = colour_at(x, y)
                if got != want:
                    self.fail("%s: pixel (%d, %d) is %s, expected %s" % (what, x, y, got, want))
                    return


def pillow_colours(path, width, height, checker):
    image = Image.open(path)
    image.load()
    if image.size != (width, height):
        checker.fail("%s: Pillow size %s, expected %s" % (path, image.size, (width, height)))
        return None
    rgb = image.convert("RGB")
    return lambda x, y: rgb.getpixel((x, y))


def pillow_indices(path, palette, checker):
    """The palette stored in an indexed image, as Pillow reads it."""
    image = Image.open(path)
    if image.mode != "P":
        return
    stored = image.getpalette()
    for index, colour in enumerate(palette):
        got = tuple(stored[3 * index:3 * index + 3])
        if got != colour:
            checker.fail("%s: Pillow palette entry %d is %s, expected %s" % (path, index, got, colour))
            return


def read_plain_pnm(text):
    tokens = []
    for line in text.splitlines():
        line = line.split("#", 1)[0]
        tokens.extend(line.split())
    magic = tokens[0]
    width, height = int(tokens[1]), int(tokens[2])
    if magic == "P1":
        values = tokens[3:]
        # A PBM 1 is black.
        return width, height, [(0, 0, 0) if v == "1" else (255, 255, 255) for v in values]
    maxval = int(tokens[3])
    values = [int(v) * 255 // maxval for v in tokens[4:]]
    if magic == "P2":
        return width, height, [(v, v, v) for v in values]
    if magic == "P3":
        return width, height, [tuple(values[i:i + 3]) for i in range(0, len(values), 3)]
    raise ValueError("unexpected PNM type " + magic)


def netpbm_colours(path, width, height, checker):
    plain = shutil.which("pnmtoplainpnm")
    plain_command = [plain] if plain else ["pamtopnm", "-plain"]
    decoded = subprocess.run(["bmptopnm", path], capture_output=True, check=False)
    if decoded.returncode != 0:
        checker.fail("%s: bmptopnm failed: %s" % (path, decoded.stderr.decode(errors="replace").strip()))
        return None
    text = subprocess.run(plain_command, input=decoded.stdout, capture_output=True, check=True).stdout
    got_width, got_height, colours = read_plain_pnm(text.decode())
    if (got_width, got_height) != (width, height):
        checker.fail("%s: bmptopnm size %s, expected %s" % (path, (got_width, got_height), (width, height)))
        return None
    return lambda x, y: colours[y * width + x]


def check_case(case, checker):
    width, height, bits, elements, palette = read_expected(case)
    files = [(case + "_1.bmp", bits, ONE_BIT_PALETTE), (case + "_8.bmp", elements, palette)]
    for path, indices, colours in files:
        pillow_indices(path, colours, checker)
        for reader, decode in (("Pillow", pillow_colours), ("bmptopnm", netpbm_colours)):
            colour_at = decode(path, width, height, checker)
            if colour_at is not None:
                checker.compare("%s via %s" % (path, reader), width, height, indices, colours, colour_at)


def main(cases):
    checker = Checker()
    for case in cases:
        check_case(case, checker)
    for failure in checker.failures:
        print(failure)
    return 1 if checker.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
