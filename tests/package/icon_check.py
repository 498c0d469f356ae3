#!/usr/bin/python3
"""Checks that an icon shows the domino tile seen from above: a picture of
its size with a transparent background, an upright tile about twice as high
as wide with rounded corners, a light face inside a dark outline at least two
pixels wide on every side, a dark separator across its middle at least two
pixels thick, and, from 64 px on, at least seven dark pip blobs (the 3 and 4
of the factory tile) apart from the outline and the separator. An SVG is
rendered by librsvg (rsvg-convert) at the size given first.

Usage: icon_check.py FILE SIZE   (FILE a PNG of SIZE x SIZE pixels, or an SVG)
Exit status 0 when the icon holds, 1 otherwise, with the reasons.
"""

import subprocess
import sys
import tempfile

from PIL import Image


def load(path, side):
    if path.endswith(".svg"):
        with tempfile.NamedTemporaryFile(suffix=".png") as rendering:
            subprocess.run(["rsvg-convert", "-w", str(side), "-h", str(side), "-o", rendering.name, path],
                           check=True)
            return Image.open(rendering.name).convert("RGBA")
    return Image.open(path)


def classify(picture):
    """Each pixel as ' ' (transparent), '#' (dark) or '.' (light)."""
    width, height = picture.size
    grid = []
    for y in range(height):
        row = []
        for x in range(width):
            r, g, b, a = picture.getpixel((x, y))
            if a < 128:
                row.append(" ")
            elif (r + g + b) / 3 < 100:
                row.append("#")
            else:
                row.append(".")
        grid.append(row)
    return grid


def runs(line):
    """(character, length) of each run along a line."""
    found = []
    for c in line:
        if found and found[-1][0] == c:
            found[-1][1] += 1
        else:
            found.append([c, 1])
    return [tuple(r) for r in found]


def dark_blobs(grid, box):
    """The 4-connected blobs of dark pixels inside the box, as lists of pixels."""
    left, top, right, bottom = box
    seen = set()
    blobs = []
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if grid[y][x] != "#" or (x, y) in seen:
                continue
            blob, todo = [], [(x, y)]
            seen.add((x, y))
            while todo:
                u, v = todo.pop()
                blob.append((u, v))
                for p, q in ((u + 1, v), (u - 1, v), (u, v + 1), (u, v - 1)):
                    if left <= p <= right and top <= q <= bottom and grid[q][p] == "#" and (p, q) not in seen:
                        seen.add((p, q))
                        todo.append((p, q))
            blobs.append(blob)
    return blobs


def check(picture, side):
    failures = []
    if picture.size != (side, side):
        return ["the picture is %s, not %d x %d" % (picture.size, side, side)]
    if picture.mode != "RGBA":
        return ["the picture is %s, not RGBA" % picture.mode]
    grid = classify(picture)
    opaque = [(x, y) for y in range(side) for x in range(side) if grid[y][x] != " "]
    if not opaque:
        return ["the picture is transparent throughout"]
    left = min(x for x, _ in opaque)
    right = max(x for x, _ in opaque)
    top = min(y for _, y in opaque)
    bottom = max(y for _, y in opaque)
    width, height = right - left + 1, bottom - top + 1
    if grid[0][0] != " " or grid[side - 1][side - 1] != " ":
        failures.append("the background is not transparent")
    if height < 0.85 * side or not (0.4 <= width / height <= 0.6):
        failures.append("the tile is %d x %d px, not upright and twice as high as wide" % (width, height))
    for x, y in ((left, top), (right, top), (left, bottom), (right, bottom)):
        if grid[y][x] != " ":
            failures.append("the tile's corner (%d, %d) is not rounded" % (x, y))

    # The outline: dark, then the light face, from each side to the middle.
    middle_x, middle_y = (left + right) // 2, (top + bottom) // 2
    quarter_y = top + height // 4
    edges = {
        "left": grid[quarter_y][left:middle_x + 1],
        "right": grid[quarter_y][middle_x:right + 1][::-1],
        "top": [grid[y][middle_x] for y in range(top, middle_y + 1)],
        "bottom": [grid[y][middle_x] for y in range(middle_y, bottom + 1)][::-1],
    }
    for name, line in edges.items():
        found = runs(line)
        if len(found) < 2 or found[0][0] != "#" or found[0][1] < 2 or found[1][0] != ".":
            failures.append("the %s side is not a dark outline of 2 px or more before the light face: %s"
                            % (name, "".join(line)))

    # The separator: a dark band across the middle of the face, 2 px or more.
    band = [y for y in range(top + height // 3, bottom - height // 3 + 1)
            if max((n for c, n in runs(grid[y][left:right + 1]) if c == "#"), default=0) >= width // 2]
    if len(band) < 2:
        failures.append("no separator of 2 px or more across the middle (rows %s)" % band)

    # The pips: the dark blobs of the face that are neither outline nor separator.
    if side >= 64:
        blobs = dark_blobs(grid, (left, top, right, bottom))
        pips = []
        for blob in blobs:
            xs = [x for x, _ in blob]
            ys = [y for _, y in blob]
            touches_edge = min(xs) == left or max(xs) == right or min(ys) == top or max(ys) == bottom
            blob_width, blob_height = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
            if touches_edge or blob_width >= width // 2:
                continue
            if len(blob) >= 4 and 0.5 <= blob_width / blob_height <= 2:
                pips.append(blob)
        if len(pips) < 7:
            failures.append("%d pip blobs, expected at least 7" % len(pips))
    if failures:
        failures.append("the icon as seen:\n" + "\n".join("".join(row) for row in grid))
    return failures


def main(path, side):
    side = int(side)
    failures = check(load(path, side), side)
    for failure in failures:
        print("%s: %s" % (path, failure))
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
