#!/usr/bin/python3
"""Checks the DXF of the set on its board (set_sheet.dxf) as a CAM program
reads it, with ezdxf and shapely, against the layout and the tiles' designs
the test hands it.

Usage: sheet_dxf_check.py SHEET.dxf LAYOUT.txt DESIGN.txt
LAYOUT.txt: "W H TILE_W TILE_H GAP" on its first line, then "NAME X Y" for
each tile (its lower-left corner, y up from the board's lower edge).
DESIGN.txt: "depths PIP SEPARATOR", "cutter C", "tabs N", then one line
"NAME disc|square|rectangle ELEMENT X Y SIZE_X SIZE_Y" per element of each
tile, in the tile's own frame (its lower-left corner at the origin).

- The file's raw tags and ezdxf's audit as for a tile's DXF: the sections in
  order, unique handles below the seed, owners that exist, no audit error or
  fix, R2000 or later, millimetres.
- Layers BOARD, OUTLINES, TABS, NAMES, PIPS_<depth>MM and
  SEPARATOR_<depth>MM, each entity of its layer's colour.
- BOARD: the board's edge, one closed rectangle from 0 0 to W H.
- OUTLINES: one closed rectangle per tile in the set's order, at its corner,
  its name in the XDATA of DOMINO; no two within the gap of each other or
  of the board's edge.
- TABS: N per tile, each against its tile's outline on the outside, the
  cutter wide across the cut, inside the board and on no other tile.
- NAMES: one TEXT per tile holding its name, inside its outline.
- The design: per tile, on PIPS_* a CIRCLE of the disc's diameter about its
  centre or a closed square, on SEPARATOR_* the rectangle, each moved to the
  tile's corner to 0.0005 mm, with the tile's name and the element number.

Exit status 0 when all of it holds, 1 otherwise.
"""

import os
import sys

import ezdxf
from shapely.geometry import Polygon, box

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dxf_check  # noqa: E402

APPLICATION = "DOMINO"
TOLERANCE = 0.0005
BYLAYER = 256


def near(a, b, tolerance=TOLERANCE):
    return abs(a - b) <= tolerance


def xdata_of(entity):
    """The tile's name and the element number (None for none) of an entity."""
    try:
        xdata = entity.get_xdata(APPLICATION)
    except ezdxf.DXFValueError:
        return None, None
    names = [value for code, value in xdata if code == 1000]
    numbers = [value for code, value in xdata if code == 1070]
    return (names[0] if len(names) == 1 else None), (numbers[0] if len(numbers) == 1 else None)


def corners_of(entity):
    """The vertices of a closed polyline without bulges, or None."""
    if entity.dxftype() != "LWPOLYLINE" or not entity.closed:
        return None
    points = entity.get_points("xyb")
    if any(b != 0 for _, _, b in points):
        return None
    return [(x, y) for x, y, _ in points]


def is_rectangle(corners, x0, y0, x1, y1):
    expected = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    return corners is not None and len(corners) == 4 and all(
        near(a[0], b[0]) and near(a[1], b[1]) for a, b in zip(corners, expected))


def read_inputs(layout_path, design_path):
    with open(layout_path) as layout:
        width, height, tile_w, tile_h, gap = (float(v) for v in layout.readline().split())
        tiles = [(name, float(x), float(y)) for name, x, y in (line.split() for line in layout if line.strip())]
    design = {"elements": {}}
    with open(design_path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "depths":
                design["depths"] = (float(words[1]), float(words[2]))
            elif words[0] == "cutter":
                design["cutter"] = float(words[1])
            elif words[0] == "tabs":
                design["tabs"] = int(words[1])
            else:
                design["elements"].setdefault(words[0], []).append(
                    (words[1], int(words[2])) + tuple(float(w) for w in words[3:]))
    return (width, height, tile_w, tile_h, gap), tiles, design


def check_design(name, x, y, expected, found, failures):
    """The tile's design entities against its elements moved to its corner."""
    if len(found) != len(expected):
        failures.append("tile %s: %d design entities, expected %d" % (name, len(found), len(expected)))
        return
    for (shape, number, cx, cy, sx, sy), (layer, e, element) in zip(expected, found):
        want_layer = "SEPARATOR_" if shape == "rectangle" else "PIPS_"
        if not layer.startswith(want_layer):
            failures.append("tile %s element %d on %s" % (name, number, layer))
        if element != number:
            failures.append("tile %s: element %s, expected %d" % (name, element, number))
        cx, cy = x + cx, y + cy
        if shape == "disc":
            if e.dxftype() != "CIRCLE" or not (near(e.dxf.center.x, cx) and near(e.dxf.center.y, cy)
                                               and near(e.dxf.radius * 2, sx)):
                failures.append("tile %s element %d: %s, expected a disc of %g at (%g, %g)"
                                % (name, number, e.dxftype(), sx, cx, cy))
        elif not is_rectangle(corners_of(e), cx - sx / 2, cy - sy / 2, cx + sx / 2, cy + sy / 2):
            failures.append("tile %s element %d: not the %g x %g %s at (%g, %g)" % (name, number, sx, sy, shape, cx, cy))


def check(dxf_path, layout_path, design_path, failures):
    case = dxf_path[:-4]
    dxf_check.check_raw(case, failures)
    doc = dxf_check.check_reading(case, failures)
    (width, height, tile_w, tile_h, gap), tiles, design = read_inputs(layout_path, design_path)
    pip_depth, separator_depth = design["depths"]
    pips_layer = "PIPS_%sMM" % dxf_check.depth_text(pip_depth)
    separator_layer = "SEPARATOR_%sMM" % dxf_check.depth_text(separator_depth)
    wanted = ["BOARD", "OUTLINES", "TABS", "NAMES", pips_layer, separator_layer]
    layers = {layer.dxf.name: layer for layer in doc.layers}
    for name in wanted:
        if name not in layers:
            failures.append("no layer %s among %s" % (name, sorted(layers)))
    colours = [layers[n].color for n in wanted if n in layers]
    if len(set(colours[:4]) | set(colours[4:])) < 4:
        failures.append("the layers' colours do not tell them apart: %s" % colours)

    by_layer = {}
    for e in doc.modelspace():
        if e.dxf.color != BYLAYER:
            failures.append("a %s on %s has a colour of its own" % (e.dxftype(), e.dxf.layer))
        by_layer.setdefault(e.dxf.layer, []).append(e)
    unknown = set(by_layer) - set(wanted)
    if unknown:
        failures.append("entities on %s" % sorted(unknown))

    board = by_layer.get("BOARD", [])
    if len(board) != 1 or not is_rectangle(corners_of(board[0]), 0, 0, width, height):
        failures.append("BOARD is not the one %g x %g rectangle" % (width, height))

    outlines = by_layer.get("OUTLINES", [])
    if len(outlines) != len(tiles):
        failures.append("%d outlines, expected %d" % (len(outlines), len(tiles)))
    tile_boxes = {}
    for e, (name, x, y) in zip(outlines, tiles):
        if xdata_of(e)[0] != name:
            failures.append("the outline of tile %s is named %s" % (name, xdata_of(e)[0]))
        if not is_rectangle(corners_of(e), x, y, x + tile_w, y + tile_h):
            failures.append("tile %s's outline is not the rectangle at (%g, %g)" % (name, x, y))
        tile_boxes[name] = box(x, y, x + tile_w, y + tile_h)
    edge = box(gap - TOLERANCE, gap - TOLERANCE, width - gap + TOLERANCE, height - gap + TOLERANCE)
    for name, b in tile_boxes.items():
        if not edge.contains(b):
            failures.append("tile %s lies within the gap of the board's edge" % name)
    names = list(tile_boxes)
    for i, a in enumerate(names):
        for other in names[i + 1:]:
            if tile_boxes[a].distance(tile_boxes[other]) < gap - TOLERANCE:
                failures.append("tiles %s and %s lie closer than the gap" % (a, other))

    cutter = design["cutter"]
    tabs = {}
    for e in by_layer.get("TABS", []):
        tabs.setdefault(xdata_of(e)[0], []).append(e)
    board_box = box(0, 0, width, height)
    for name, b in tile_boxes.items():
        found = tabs.get(name, [])
        if len(found) != design["tabs"]:
            failures.append("tile %s has %d tabs, expected %d" % (name, len(found), design["tabs"]))
        for e in found:
            corners = corners_of(e)
            if corners is None or len(corners) != 4:
                failures.append("a tab of tile %s is not a rectangle" % name)
                continue
            tab = Polygon(corners)
            minx, miny, maxx, maxy = tab.bounds
            across = min(maxx - minx, maxy - miny)
            if not near(across, cutter) or tab.intersection(b).area > TOLERANCE or tab.distance(b) > TOLERANCE:
                failures.append("a tab of tile %s is not against its outline across the cut: %s" % (name, tab.bounds))
            if not board_box.contains(tab):
                failures.append("a tab of tile %s leaves the board" % name)
            for other, ob in tile_boxes.items():
                if other != name and tab.intersection(ob).area > 0:
                    failures.append("a tab of tile %s lies on tile %s" % (name, other))

    texts = {}
    for e in by_layer.get("NAMES", []):
        texts.setdefault(xdata_of(e)[0], []).append(e)
    for name, b in tile_boxes.items():
        found = texts.get(name, [])
        if len(found) != 1 or found[0].dxftype() != "TEXT" or found[0].dxf.text != name:
            failures.append("tile %s's name is not one TEXT of it" % name)
        elif not b.contains(box(found[0].dxf.insert.x, found[0].dxf.insert.y, found[0].dxf.insert.x + TOLERANCE,
                                found[0].dxf.insert.y + found[0].dxf.height)):
            failures.append("tile %s's name lies outside its outline" % name)

    design_entities = {}
    for layer in (pips_layer, separator_layer):
        for e in by_layer.get(layer, []):
            name, element = xdata_of(e)
            design_entities.setdefault(name, []).append((layer, e, element))
    for name, x, y in tiles:
        found = sorted(design_entities.get(name, []), key=lambda f: f[2] if f[2] is not None else -1)
        check_design(name, x, y, design["elements"].get(name, []), found, failures)


def main(arguments):
    failures = []
    try:
        check(arguments[0], arguments[1], arguments[2], failures)
    except (OSError, ValueError, ezdxf.DXFError) as error:
        failures.append(str(error))
    for failure in failures[:40]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
