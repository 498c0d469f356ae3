#!/usr/bin/python3
"""Draws what G-code programs mill, side by side: each program is read by
LinuxCNC's interpreter rs274 and milled into a simulated block of stock by
the tests' cut simulator (tests/toolpath/cut_sim.py), and the floor is shown
from above, the top face light and the deepest cut dark, with the design's
outlines drawn thin over it where a design file is given. For the README's
picture of the template path against pockets (tools/make-screenshots).

Usage: floor-picture.py OUT.png X0 Y0 X1 Y1 (TITLE PROGRAM CUTTER_MM DESIGN|-)...
    X0 Y0 X1 Y1: the window of the stock to show, in the programs' frame
    DESIGN: a design file as cut_sim.py reads it, or - for none
"""

import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "toolpath"))
import cut_sim  # noqa: E402

RESOLUTION = 0.025  # mm a pixel
GAP = 16
TITLE_HEIGHT = 22
TOP = np.array([226, 196, 150], dtype=np.float64)  # the top face: light wood
DEEP = np.array([70, 45, 25], dtype=np.float64)  # the deepest cut
OUTLINE = (220, 40, 40)
BACKGROUND = (255, 255, 255)
TEXT = (20, 20, 20)


def floor_image(program, cutter, window, deepest):
    failures = []
    moves = cut_sim.read_program(program, failures)
    if failures:
        raise SystemExit("\n".join(failures))
    stock = cut_sim.Stock(*window, RESOLUTION)
    for move in moves:
        if move.start[2] > 0 and move.end[2] > 0:
            continue
        stock.mill(move, cutter / 2)
    share = np.clip(-stock.height / deepest, 0.0, 1.0)[::-1, :, None]  # rows from the top
    pixels = TOP + (DEEP - TOP) * share
    return Image.fromarray(pixels.astype(np.uint8), "RGB"), stock


def draw_design(image, design_path, window, offset):
    draw = ImageDraw.Draw(image)
    x0, y0, x1, y1 = window
    design = cut_sim.read_design(design_path)

    def at(x, y):
        return (offset[0] + (x - x0) / RESOLUTION, offset[1] + (y1 - y) / RESOLUTION)

    for e in design["elements"]:
        if e.shape == "disc":
            r = e.sx / 2
            points = [at(e.cx + r * math.cos(a), e.cy + r * math.sin(a))
                      for a in np.linspace(0, 2 * math.pi, 181)]
        else:
            hx, hy = e.sx / 2, e.sy / 2
            points = [at(e.cx - hx, e.cy - hy), at(e.cx + hx, e.cy - hy), at(e.cx + hx, e.cy + hy),
                      at(e.cx - hx, e.cy + hy), at(e.cx - hx, e.cy - hy)]
        draw.line(points, fill=OUTLINE, width=1)


def main(arguments):
    if len(arguments) < 9 or (len(arguments) - 5) % 4:
        raise SystemExit(__doc__)
    out = arguments[0]
    window = tuple(float(v) for v in arguments[1:5])
    panels = [arguments[i:i + 4] for i in range(5, len(arguments), 4)]
    deepest = 1.0
    images = []
    for title, program, cutter, design in panels:
        image, _ = floor_image(program, float(cutter), window, deepest)
        images.append((title, image, design))
    width = sum(image.width for _, image, _ in images) + GAP * (len(images) + 1)
    height = max(image.height for _, image, _ in images) + TITLE_HEIGHT + 2 * GAP
    picture = Image.new("RGB", (width, height), BACKGROUND)
    draw = ImageDraw.Draw(picture)
    x = GAP
    for title, image, design in images:
        picture.paste(image, (x, GAP + TITLE_HEIGHT))
        draw.text((x, GAP), title, fill=TEXT)
        if design != "-":
            draw_design(picture, design, window, (x, GAP + TITLE_HEIGHT))
        x += image.width + GAP
    picture.save(out)


if __name__ == "__main__":
    main(sys.argv[1:])
