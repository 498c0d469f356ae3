#!/usr/bin/python3
"""Draws the board after both of its programs: set_pockets and set_outlines
read by LinuxCNC's interpreter rs274 and milled into a simulated board (the
cut simulator of the tests, tests/toolpath/cut_sim.py), one cell every
RESOLUTION mm, each cutter as its program's comment block names it; then
shaded by depth into a PNG: the board's top face light, the pockets darker
with depth, the cut that goes through the board the dark spoilboard, the
tabs that hold each tile at the bottom of the cut in between.

Usage: board-picture.py FOLDER OUT.png [PX_PER_MM]
FOLDER holds set_pockets.ngc and set_outlines.ngc (--dialect linuxcnc) and
set_sheet.svg, from whose size the board is taken.
"""

import os
import re
import sys
import xml.etree.ElementTree as ET

import numpy as np
from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "toolpath"))
import cut_sim  # noqa: E402


def cutter_of(path):
    """The cutter's diameter the program's comment block names."""
    with open(path) as f:
        for line in f:
            match = re.search(r"\(load the ([0-9.]+) mm end mill", line)
            if match:
                return float(match.group(1))
    raise ValueError("%s names no cutter" % path)


def main(arguments):
    folder, out = arguments[0], arguments[1]
    px_per_mm = float(arguments[2]) if len(arguments) > 2 else 4.0
    root = ET.parse(os.path.join(folder, "set_sheet.svg")).getroot()
    width = float(root.get("width")[:-2])
    height = float(root.get("height")[:-2])
    resolution = 1 / px_per_mm
    stock = cut_sim.Stock(0, 0, width, height, resolution)
    failures = []
    deepest = {}
    for name in ("set_pockets.ngc", "set_outlines.ngc"):
        path = os.path.join(folder, name)
        moves = cut_sim.read_program(path, failures)
        cut_sim.check_moves(moves, failures, name)
        cut_sim.mill_window(stock, moves, cutter_of(path) / 2, False, failures, name)
        deepest[name] = -min([0.0] + [m.end[2] for m in moves])
    for failure in failures[:20]:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    depth = -stock.height[::-1, :]  # rows from the top, mm below the top face
    top = np.array([222, 196, 150], dtype=np.float64)
    floor = np.array([120, 86, 50], dtype=np.float64)
    tab = np.array([176, 140, 96], dtype=np.float64)
    through = np.array([60, 60, 66], dtype=np.float64)
    # The board's top face light, the pockets darker with their depth, the
    # outlines' cut through the board the spoilboard, the tabs between.
    share = np.clip(depth / max(deepest["set_pockets.ngc"], 1e-9), 0, 1)[..., None]
    colours = top * (1 - share) + floor * share
    colours = np.where((depth > deepest["set_pockets.ngc"] + 1e-3)[..., None], tab, colours)
    colours = np.where((depth >= deepest["set_outlines.ngc"] - 1e-3)[..., None], through, colours)
    Image.fromarray(np.round(colours).astype(np.uint8), "RGB").save(out, optimize=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
