#!/usr/bin/python3
"""Draws what LinuxCNC's interpreter makes of a G-code program as a picture
seen from above: the one-bit file's white pixels faintly underneath, every
cut (a feed move below the top face) in orange and every sideways rapid in
blue (arcs and helices as they turn), X right and Y up as the program has
them. For the README's picture of the tool path (tools/make-screenshots).

Usage: toolpath-picture.py PROGRAM ONE_BIT_BMP HEAD_MM OUT.png
"""

import math
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "toolpath"))
import cut_sim  # noqa: E402  (rs274's moves, arcs included)

SCALE = 40  # pixels of the picture per millimetre
MARGIN = 12
BACKGROUND = (20, 20, 20)
TEMPLATE = (70, 70, 70)
CUT = (255, 150, 30)
RAPID = (70, 170, 255)
LEGEND = (220, 220, 220)


def canonical_moves(program):
    """(rapid, points) of every move rs274 reports, from X0 Y0 Z0: a line's
    two ends, an arc's (a helix's) points every tenth of a radian."""
    with tempfile.TemporaryDirectory() as home:
        result = subprocess.run(["rs274", "-g", program], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                env=dict(os.environ, HOME=home), check=True)
    calls = []
    for line in result.stdout.splitlines():
        match = re.search(r"(STRAIGHT_TRAVERSE|STRAIGHT_FEED|ARC_FEED)\(([^)]*)\)", line)
        if match:
            calls.append((match.group(1), match.group(2)))
    moves = []
    for move in cut_sim.moves_of(calls):
        steps = max(1, int(math.ceil(abs(move.sweep) / 0.1))) if move.kind == "arc" else 1
        moves.append((move.kind == "rapid", [move.point(k / steps) for k in range(steps + 1)]))
    return moves


def main(program, one_bit, head, out):
    head = float(head)
    template = Image.open(one_bit).convert("1")
    width_mm = template.width * head
    height_mm = template.height * head
    size = (int(width_mm * SCALE) + 2 * MARGIN, int(height_mm * SCALE) + 2 * MARGIN + 24)
    picture = Image.new("RGB", size, BACKGROUND)
    draw = ImageDraw.Draw(picture)
    top = MARGIN + height_mm * SCALE

    def at(x, y):
        return (MARGIN + x * SCALE, top - y * SCALE)

    pixels = template.load()
    for row in range(template.height):
        for column in range(template.width):
            if pixels[column, row]:
                j = template.height - 1 - row
                left, bottom = at(column * head, j * head)
                draw.rectangle([left, bottom - head * SCALE + 1, left + head * SCALE - 1, bottom], fill=TEMPLATE)
    moves = canonical_moves(program)
    for rapid, points in moves:
        if rapid and points[0][:2] != points[-1][:2]:
            draw.line([at(*p[:2]) for p in points], fill=RAPID, width=1)
    for rapid, points in moves:
        if not rapid and min(p[2] for p in points) < 0 and len({p[:2] for p in points}) > 1:
            draw.line([at(*p[:2]) for p in points], fill=CUT, width=1)
    legend_y = size[1] - 20
    draw.line([(MARGIN, legend_y + 6), (MARGIN + 30, legend_y + 6)], fill=CUT, width=1)
    draw.text((MARGIN + 36, legend_y), "cuts (G1 G2 G3 below Z0)", fill=LEGEND)
    draw.line([(MARGIN + 210, legend_y + 6), (MARGIN + 240, legend_y + 6)], fill=RAPID, width=1)
    draw.text((MARGIN + 246, legend_y), "rapids (G0 above the stock)", fill=LEGEND)
    picture.save(out)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
