#!/usr/bin/env python3
"""Checks a picture of the set on its board (set_sheet.svg) as outside readers
see it: parsed as XML, its size W x H mm with a viewBox of W x H, one group
per tile in the set's order holding its outline where the layout puts it,
pockets inside that outline and tabs against it; then rendered by librsvg
(rsvg-convert) at 254 dots per inch, which must give exactly 10 pixels per
millimetre, with each tile's inside white and the board's colour in the gaps.

Usage: sheet_check.py SHEET.svg LAYOUT.txt
LAYOUT.txt: "W H TILE_W TILE_H GAP" on its first line, then "NAME X Y" for
each tile (its lower-left corner, y up from the board's lower edge).
"""
import subprocess
import sys
import xml.etree.ElementTree as ET

from PIL import Image

SVG = "{http://www.w3.org/2000/svg}"
TOLERANCE = 1e-4


def near(a, b):
    return abs(a - b) <= TOLERANCE


def main():
    svg_path, layout_path = sys.argv[1], sys.argv[2]
    with open(layout_path) as layout:
        first = layout.readline().split()
        width, height, tile_w, tile_h, gap = (float(v) for v in first)
        tiles = [(name, float(x), float(y)) for name, x, y in (line.split() for line in layout if line.strip())]
    failures = []
    root = ET.parse(svg_path).getroot()
    if root.tag != SVG + "svg":
        failures.append("the root is %s" % root.tag)
    for attribute, value in (("width", width), ("height", height)):
        text = root.get(attribute, "")
        if not text.endswith("mm") or not near(float(text[:-2]), value):
            failures.append("%s is %r, expected %smm" % (attribute, text, value))
    view = [float(v) for v in root.get("viewBox", "").split()]
    if len(view) != 4 or not all(near(a, b) for a, b in zip(view, (0, 0, width, height))):
        failures.append("viewBox is %r" % root.get("viewBox"))

    groups = [g for g in root.iter(SVG + "g") if g.get("class") == "tile"]
    if len(groups) != len(tiles):
        failures.append("%d tiles drawn, %d expected" % (len(groups), len(tiles)))
    for group, (name, x, y) in zip(groups, tiles):
        if group.get("id") != "tile-" + name:
            failures.append("tile %s drawn as %s" % (name, group.get("id")))
        outlines = [r for r in group if r.get("class") == "outline"]
        if len(outlines) != 1:
            failures.append("tile %s has %d outlines" % (name, len(outlines)))
            continue
        o = outlines[0]
        ox, oy, ow, oh = (float(o.get(a)) for a in ("x", "y", "width", "height"))
        # The picture's y runs down from the board's top edge.
        if not (near(ox, x) and near(oy, height - y - tile_h) and near(ow, tile_w) and near(oh, tile_h)):
            failures.append("tile %s's outline at %s, expected %s" % (name, (ox, oy, ow, oh),
                                                                      (x, height - y - tile_h, tile_w, tile_h)))
        if not (ox >= gap - TOLERANCE and oy >= gap - TOLERANCE and ox + ow <= width - gap + TOLERANCE
                and oy + oh <= height - gap + TOLERANCE):
            failures.append("tile %s lies within the gap of the board's edge" % name)
        pockets = [e for e in group if e.get("class") == "pocket"]
        if not pockets:
            failures.append("tile %s has no pocket" % name)
        for p in pockets:
            if p.tag == SVG + "circle":
                cx, cy, r = (float(p.get(a)) for a in ("cx", "cy", "r"))
                box = (cx - r, cy - r, cx + r, cy + r)
            else:
                px, py, pw, ph = (float(p.get(a)) for a in ("x", "y", "width", "height"))
                box = (px, py, px + pw, py + ph)
            if not (box[0] >= ox - TOLERANCE and box[1] >= oy - TOLERANCE and box[2] <= ox + ow + TOLERANCE
                    and box[3] <= oy + oh + TOLERANCE):
                failures.append("tile %s has a pocket outside its outline: %s" % (name, box))
        for t in (e for e in group if e.get("class") == "tab"):
            tx, ty, tw, th = (float(t.get(a)) for a in ("x", "y", "width", "height"))
            touches = (near(tx + tw, ox) or near(tx, ox + ow)) and ty >= oy and ty + th <= oy + oh
            touches = touches or ((near(ty + th, oy) or near(ty, oy + oh)) and tx >= ox and tx + tw <= ox + ow)
            if not touches:
                failures.append("tile %s has a tab away from its outline: %s" % (name, (tx, ty, tw, th)))
        names = [e.text for e in group if e.tag == SVG + "text"]
        if names != [name]:
            failures.append("tile %s is named %s" % (name, names))

    png = svg_path[:-4] + ".png"
    subprocess.run(["rsvg-convert", "--dpi-x", "254", "--dpi-y", "254", "-o", png, svg_path], check=True)
    rendering = Image.open(png).convert("RGB")
    expected = (round(width * 10), round(height * 10))
    if rendering.size != expected:
        failures.append("rendered at %s px, expected %s (10 px a millimetre)" % (rendering.size, expected))
    else:
        board = rendering.getpixel((round(gap * 5), round(gap * 5)))
        for name, x, y in tiles:
            # Just inside the tile's lower-right corner, clear of the pockets.
            inside = (round((x + tile_w - 0.4) * 10), round((height - y - 0.4) * 10))
            if rendering.getpixel(inside) != (255, 255, 255):
                failures.append("tile %s is not white inside its corner: %s" % (name, rendering.getpixel(inside)))
            if rendering.getpixel(inside) == board:
                failures.append("tile %s cannot be told from the board" % name)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
