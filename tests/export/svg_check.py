#!/usr/bin/python3
"""Checks the SVG of the tool paths against the one-bit file it belongs to:
parsed as XML, its size, viewBox, paths, ids and stroke as the test expects,
then rendered by librsvg (rsvg-convert) at the one-bit file's size in pixels
and laid over that file.

Usage: svg_check.py CASE...  where each CASE names three files in the
current directory: CASE.svg, CASE.bmp (the one-bit file) and CASE.txt:

    WIDTH HEIGHT VIEWBOX_W VIEWBOX_H STROKE   the expected texts, WIDTH and HEIGHT with "mm"
    ID COUNT                                  one line per element in order: its id and its subpaths
                                              (-1: any number of them)

The document: each path has subpaths, no two consecutive ones alike; the
outline is a red path of lines along the tile's edges, every point of it
inside the viewBox.

The overlay: every white pixel of the one-bit file lies within one pixel
(the eight neighbours) of a painted pixel of the rendering, and every painted
pixel within one pixel of a white one. A painted pixel is a dark one of at
least half coverage; the thin red outline never reaches that.

Exit status 0 when every case holds, 1 otherwise.
"""

import re
import subprocess
import sys
import xml.etree.ElementTree as ET

from PIL import Image

SVG = "{http://www.w3.org/2000/svg}"
NUMBER = r"-?\d+(?:\.\d{1,6})?"
SUBPATH = re.compile(r"M(%s) (%s) L(%s) (%s)" % (NUMBER, NUMBER, NUMBER, NUMBER))
OUTLINE_POINT = re.compile(r"[ML](%s) (%s)" % (NUMBER, NUMBER))
OUTLINE = re.compile(r"M{0} {0}(?: L{0} {0}| M{0} {0})*(?: Z)?".format(NUMBER))


def read_expected(case):
    with open(case + ".txt") as f:
        lines = f.read().splitlines()
    width, height, view_w, view_h, stroke = lines[0].split()
    elements = [(line.split()[0], int(line.split()[1])) for line in lines[1:] if line.strip()]
    return width, height, view_w, view_h, stroke, elements


def subpaths_of(d, failures, where):
    if d == "":
        return []
    parts = d.split(" M")
    found = []
    for i, part in enumerate(parts):
        text = part if i == 0 else "M" + part
        match = SUBPATH.fullmatch(text)
        if not match:
            failures.append("%s: subpath %r is not 'Mx y Lx y' with plain numbers" % (where, text))
            continue
        found.append(tuple(float(v) for v in match.groups()))
    return found


def check_document(case, failures):
    width, height, view_w, view_h, stroke, elements = read_expected(case)
    root = ET.parse(case + ".svg").getroot()
    if root.tag != SVG + "svg":
        failures.append("%s: the root is %s, not svg" % (case, root.tag))
        return None
    got = (root.get("width"), root.get("height"), root.get("viewBox"))
    want = (width, height, "0 0 %s %s" % (view_w, view_h))
    if got != want:
        failures.append("%s: width, height, viewBox are %s, expected %s" % (case, got, want))
    children = list(root)
    paths = [c for c in children if c.tag == SVG + "path"]
    groups = [c for c in children if c.tag == SVG + "g"]
    if len(paths) + len(groups) != len(children):
        failures.append("%s: holds more than paths and the outline group" % case)
    ids = []
    for p in paths:
        where = case + " " + str(p.get("id"))
        if not p.get("d"):
            failures.append("%s: a path without subpaths" % where)
        found = subpaths_of(p.get("d", ""), failures, where)
        for before, after in zip(found, found[1:]):
            if before == after:
                failures.append("%s: the subpath %s is written twice in a row" % (where, after))
        ids.append((p.get("id"), len(found)))
    # A count of -1 is not checked: the ids are.
    ids = [(i, n if want[1] >= 0 else -1) for (i, n), want in zip(ids, elements)] + ids[len(elements):]
    if ids != elements:
        failures.append("%s: the paths (id, subpaths) are %s, expected %s" % (case, ids, elements))
    for p in paths:
        attributes = (p.get("fill"), p.get("stroke"), p.get("stroke-width"), p.get("stroke-linecap"),
                      p.get("stroke-linejoin"))
        if attributes != ("none", "#000000", stroke, "round", "round"):
            failures.append("%s: path %s is drawn with %s" % (case, p.get("id"), attributes))
    if [g.get("id") for g in groups] != ["outline"]:
        failures.append("%s: the groups are %s, expected the outline alone" % (case, [g.get("id") for g in groups]))
    else:
        lines = list(groups[0])
        if len(lines) != 1 or lines[0].tag != SVG + "path":
            failures.append("%s: the outline group holds %s" % (case, [r.tag for r in lines]))
        elif groups[0].get("stroke") != "#ff0000" or groups[0].get("fill") != "none":
            failures.append("%s: the outline is not a red line" % case)
        else:
            check_outline(case, lines[0].get("d", ""), float(view_w), float(view_h), failures)
    return root


def check_outline(case, d, view_w, view_h, failures):
    """The outline is drawn only inside the picture: lines of plain numbers,
    every corner within the viewBox, each line along an edge."""
    if not OUTLINE.fullmatch(d):
        failures.append("%s: the outline's d %r is not lines of plain numbers" % (case, d))
        return
    points = [(float(x), float(y)) for x, y in OUTLINE_POINT.findall(d)]
    for x, y in points:
        if not (0 <= x <= view_w and 0 <= y <= view_h):
            failures.append("%s: the outline's point (%s, %s) lies outside the viewBox" % (case, x, y))
    for command, (x1, y1), (x2, y2) in zip(re.findall(r"[ML]", d)[1:], points, points[1:]):
        if command == "L" and x1 != x2 and y1 != y2:
            failures.append("%s: the outline's line (%s, %s) to (%s, %s) is slanted" % (case, x1, y1, x2, y2))


def check_overlay(case, failures):
    bitmap = Image.open(case + ".bmp").convert("RGB")
    width, height = bitmap.size
    subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-o", case + ".png", case + ".svg"],
                   check=True)
    rendering = Image.open(case + ".png").convert("RGBA")
    if rendering.size != bitmap.size:
        failures.append("%s: rendered at %s, the bitmap is %s" % (case, rendering.size, bitmap.size))
        return
    white = [[bitmap.getpixel((x, y)) == (255, 255, 255) for x in range(width)] for y in range(height)]
    painted = []
    for y in range(height):
        row = []
        for x in range(width):
            r, g, b, a = rendering.getpixel((x, y))
            row.append(a >= 128 and r < 128 and g < 128 and b < 128)
        painted.append(row)

    def near(grid, x, y):
        return any(grid[v][u] for v in range(max(0, y - 1), min(height, y + 2))
                   for u in range(max(0, x - 1), min(width, x + 2)))

    if not any(any(row) for row in white):
        failures.append("%s: the one-bit file has no white pixel" % case)
    for y in range(height):
        for x in range(width):
            if white[y][x] and not near(painted, x, y):
                failures.append("%s: white pixel (%d, %d) has no painted pixel near it" % (case, x, y))
                return
            if painted[y][x] and not near(white, x, y):
                failures.append("%s: painted pixel (%d, %d) has no white pixel near it" % (case, x, y))
                return


def main(cases):
    failures = []
    for case in cases:
        try:
            if check_document(case, failures) is not None:
                check_overlay(case, failures)
        except (ET.ParseError, OSError, subprocess.CalledProcessError) as error:
            failures.append("%s: %s" % (case, error))
    for failure in failures[:40]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
