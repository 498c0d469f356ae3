#!/usr/bin/python3
"""Mills the outline program of a set on its board into simulated stock
(cut_sim's heightmap, along the canonical moves of LinuxCNC's rs274) and
holds each tile asked for against its outline: the band of the cut around
the tile through the board's full depth except at the tabs, each tab of its
width at the middle of the cut and of its height to 0.02 mm, nothing cut
inside the tile; and the moves themselves: no rapid at or below the top
face, no straight plunge into stock.

Usage: outline_check.py CASE...
    CASE.nc or CASE.ngc is milled; CASE.outline gives, one a line:
        cutter MM
        stock MM
        cut_through MM
        tab_height MM
        tile NAME X Y W H       the tile's lower-left corner and size (mm)
        tab NAME left|right|top|bottom CENTRE WIDTH
        check NAME              a tile to hold against its outline
Prints one line per tile checked and one per fault; exit status 0 when
every case passes.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cut_sim  # noqa: E402

RESOLUTION = 0.01
LIMIT = 0.02  # mm, the tabs' width and height
DEPTH_TOLERANCE = 1.5e-4  # rs274 reports four decimals


def read_case(path):
    case = {"tiles": {}, "tabs": {}, "check": []}
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] in ("cutter", "stock", "cut_through", "tab_height"):
                case[words[0]] = float(words[1])
            elif words[0] == "tile":
                case["tiles"][words[1]] = tuple(float(v) for v in words[2:6])
            elif words[0] == "tab":
                case["tabs"].setdefault(words[1], []).append((words[2], float(words[3]), float(words[4])))
            elif words[0] == "check":
                case["check"].append(words[1])
    return case


def side_bands(tile, radius):
    """The four sides' bands of the cut, each as (name, box, along, across):
    the box of the band (x0, y0, x1, y1), a function from a place along the
    side to the point at the middle of the cut, and the side's length."""
    x, y, w, h = tile
    return [
        ("left", (x - 2 * radius, y, x, y + h), lambda s: (x - radius, y + s), h),
        ("right", (x + w, y, x + w + 2 * radius, y + h), lambda s: (x + w + radius, y + s), h),
        ("bottom", (x, y - 2 * radius, x + w, y), lambda s: (x + s, y - radius), w),
        ("top", (x, y + h, x + w, y + h + 2 * radius), lambda s: (x + s, y + h + radius), w),
    ]


def height_at(stock, x, y):
    i = int(math.floor((x - stock.x0) / stock.res))
    j = int(math.floor((y - stock.y0) / stock.res))
    return float(stock.height[j, i])


def check_tile(case, name, moves, failures):
    radius = case["cutter"] / 2
    full = -(case["stock"] + case["cut_through"])
    tab_top = -(case["stock"] - case["tab_height"])
    tile = case["tiles"][name]
    tabs = case["tabs"].get(name, [])
    where = "tile %s" % name
    worst_width = worst_height = 0.0
    for side, box, middle, length in side_bands(tile, radius):
        stock = cut_sim.Stock(box[0], box[1], box[2], box[3], RESOLUTION)
        cut_sim.mill_window(stock, moves, radius, False, failures, where)
        side_tabs = [(c, w) for s, c, w in tabs if s == side]
        # Along the middle of the cut: the full depth except over each tab.
        steps = int(round(length / RESOLUTION))
        profile = [(k + 0.5) * RESOLUTION for k in range(steps)]
        standing = [s for s in profile if height_at(stock, *middle(s)) > full + DEPTH_TOLERANCE]
        for centre, width in side_tabs:
            over = [s for s in standing if abs(s - centre) < width / 2 + 1]
            if not over:
                failures.append("%s: no tab on the %s side at %.3f" % (where, side, centre))
                continue
            measured = over[-1] - over[0] + RESOLUTION
            top = max(height_at(stock, *middle(s)) for s in over)
            worst_width = max(worst_width, abs(measured - width))
            worst_height = max(worst_height, abs(top - tab_top))
            middle_of_tab = (over[0] + over[-1]) / 2
            if abs(middle_of_tab - centre) > LIMIT:
                failures.append("%s: the tab at %.3f on the %s side stands at %.4f"
                                % (where, centre, side, middle_of_tab))
            if abs(measured - width) > LIMIT:
                failures.append("%s: the tab at %.3f on the %s side is %.4f mm wide, not %.4f"
                                % (where, centre, side, measured, width))
            if abs(top - tab_top) > LIMIT:
                failures.append("%s: the tab at %.3f on the %s side stands to Z %.4f, not %.4f"
                                % (where, centre, side, top, tab_top))
        stray = [s for s in standing if all(abs(s - c) >= w / 2 + 1 for c, w in side_tabs)]
        if stray:
            failures.append("%s: the %s side is not cut through from %.3f to %.3f"
                            % (where, side, stray[0], stray[-1]))
    # Inside the tile nothing is cut.
    x, y, w, h = tile
    inside = cut_sim.Stock(x + RESOLUTION, y + RESOLUTION, x + w - RESOLUTION, y + h - RESOLUTION, 0.05)
    cut_sim.mill_window(inside, moves, radius, False, [], where)
    deepest = float(inside.height.min())
    if deepest < -cut_sim.CUT:
        failures.append("%s: cut inside the tile to Z %.4f" % (where, deepest))
    print("%s: tabs within %.4f mm wide and %.4f mm high, inside to Z %.4f" % (where, worst_width, worst_height,
                                                                              deepest))


def main(arguments):
    status = 0
    for name in arguments:
        program = name + ".ngc" if os.path.exists(name + ".ngc") else name + ".nc"
        case = read_case(name + ".outline")
        failures = []
        moves = cut_sim.read_program(program, failures)
        cut_sim.check_moves(moves, failures, program)
        for tile in case["check"]:
            check_tile(case, tile, moves, failures)
        for failure in failures:
            print(failure)
        if failures:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
