#!/usr/bin/python3
"""Checks the DXF of a tile against the SVG and the one-bit file written
beside it, with readers and a renderer we did not write.

Usage: dxf_check.py CASE...  where each CASE names four files in the current
directory: CASE.dxf, CASE.svg (the tool paths), CASE.bmp (the one-bit file)
and CASE.txt, which holds "round" or "square" (the pip type); or only
CASE.dxf and CASE.txt holding "read": the file is read and audited alone.

- ezdxf reads the file and its audit reports no error and fixes nothing; the
  version is R2000 or later, the units millimetres; the sections a strict
  reader expects are there in order, every handle is unique, below the handle
  seed, and every owner exists.
- Layers: POCKETS, PASSES, PICTURE and OUTLINE, each of its own colour; every
  entity takes its colour and line type from its layer; no spline.
- PICTURE is the one-bit file's extent; OUTLINE one closed rectangle.
- PASSES: per element (the XDATA of DOMINO), the LINEs are the SVG's subpaths
  turned to Y up, to 0.0005 mm, a repeated subpath once; no LINE twice in
  one element.
- POCKETS: one entity per element with passes, in element order; a CIRCLE
  exactly for a round pip whose milled area lies inside the picture. The
  area inside each outline is that of the union of the head's discs along
  the element's subpaths (ten discs a head diameter, shapely), cut to the
  picture, within 1 %, and the two boundaries lie within a head of each
  other.
- LibreCAD (librecad dxf2pdf, Qt's offscreen platform, no display) prints
  the file at 1:1 and pdftoppm rasterises it at one head diameter a pixel:
  every white pixel of the one-bit file lies inside a red POCKETS outline or
  within one pixel of it, and every outline pixel within one pixel of a
  white pixel.

Exit status 0 when every case holds, 1 otherwise.
"""

import math
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import ezdxf
import ezdxf.path
from PIL import Image
from shapely.geometry import Point, Polygon, box
from shapely.ops import unary_union

SVG = "{http://www.w3.org/2000/svg}"
APPLICATION = "DOMINO"
LAYERS = ("POCKETS", "PASSES", "PICTURE", "OUTLINE")
SECTIONS = ["HEADER", "CLASSES", "TABLES", "BLOCKS", "ENTITIES", "OBJECTS"]
BYLAYER = 256


def tags_of(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [(int(lines[i]), lines[i + 1]) for i in range(0, len(lines) - 1, 2)]


def check_raw(case, failures):
    tags = tags_of(case + ".dxf")
    sections = [tags[i + 1][1] for i, t in enumerate(tags) if t == (0, "SECTION")]
    if sections != SECTIONS:
        failures.append("%s: sections %s, expected %s" % (case, sections, SECTIONS))
    if tags[-1] != (0, "EOF"):
        failures.append("%s: does not end with EOF" % case)
    # The handle seed itself is a group 5 of the header.
    header_end = tags.index((0, "ENDSEC"))
    handles = [int(v, 16) for c, v in tags[header_end:] if c in (5, 105)]
    if len(handles) != len(set(handles)):
        failures.append("%s: a handle is used twice" % case)
    seed = [tags[i + 1][1] for i, t in enumerate(tags) if t == (9, "$HANDSEED")]
    if len(seed) != 1 or int(seed[0], 16) <= max(handles):
        failures.append("%s: the handle seed %s is not above every handle" % (case, seed))
    owners = {int(v, 16) for c, v in tags if c == 330}
    missing = owners - set(handles) - {0}
    if missing:
        failures.append("%s: owners %s do not exist" % (case, sorted(missing)))


def element_of(entity):
    try:
        xdata = entity.get_xdata(APPLICATION)
    except ezdxf.DXFValueError:
        return None
    numbers = [value for code, value in xdata if code == 1070]
    return numbers[0] if len(numbers) == 1 else None


def svg_elements(case):
    """Each element's number, subpaths and path id, in element order, as (x1, y1, x2, y2) in mm, y down.
    A pip's path is "pip-N"; the separator's, which follows the upper pips, has no number of
    its own; an element without a pass inside the picture has no path at all."""
    root = ET.parse(case + ".svg").getroot()
    elements = []
    for p in root.iter(SVG + "path"):
        # The reference outline is a path of its own, without an element's id.
        if p.get("id") is None:
            continue
        numbers = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", p.get("d"))]
        match = re.fullmatch(r"pip-(\d+)", p.get("id"))
        number = int(match.group(1)) if match else (elements[-1][0] + 1 if elements else 1)
        elements.append((number, [tuple(numbers[i:i + 4]) for i in range(0, len(numbers), 4)], p.get("id")))
    return elements, float(root.get("width")[:-2]), float(root.get("height")[:-2])


def union_of_discs(subpaths, radius):
    """The head's discs along the subpaths, ten a head diameter."""
    discs = []
    for x1, y1, x2, y2 in subpaths:
        steps = max(1, math.ceil(math.hypot(x2 - x1, y2 - y1) / (radius * 2 / 10)))
        for k in range(steps + 1):
            t = k / steps
            discs.append(Point(x1 + (x2 - x1) * t, y1 + (y2 - y1) * t).buffer(radius, 16))
    return unary_union(discs)


def outline_polygon(entity, d):
    points = [(v.x, v.y) for v in ezdxf.path.make_path(entity).flattening(d / 500)]
    return Polygon(points).buffer(0)


def check_reading(case, failures):
    """The document as ezdxf reads it, audited."""
    doc = ezdxf.readfile(case + ".dxf")
    auditor = doc.audit()
    for error in auditor.errors:
        failures.append("%s: audit error %s" % (case, error.message))
    for fix in auditor.fixes:
        failures.append("%s: audit fixed %s" % (case, fix.message))
    if doc.dxfversion < "AC1015":
        failures.append("%s: version %s" % (case, doc.dxfversion))
    if doc.header.get("$INSUNITS") != 4 or doc.units != 4 or doc.header.get("$MEASUREMENT") != 1:
        failures.append("%s: not in millimetres" % case)
    return doc


def check_document(case, round_pips, failures):
    doc = check_reading(case, failures)

    colours = {}
    for name in LAYERS:
        if not doc.layers.has_entry(name):
            failures.append("%s: no layer %s" % (case, name))
            return
        colours[name] = doc.layers.get(name).color
    if len(set(colours.values())) != len(LAYERS):
        failures.append("%s: the layers share colours %s" % (case, colours))

    msp = doc.modelspace()
    by_layer = {name: [] for name in LAYERS}
    for e in msp:
        if e.dxf.layer not in by_layer:
            failures.append("%s: an entity on layer %s" % (case, e.dxf.layer))
            continue
        if e.dxf.color != BYLAYER or e.dxf.linetype.upper() != "BYLAYER":
            failures.append("%s: %s has a colour or line type of its own" % (case, e.dxftype()))
        by_layer[e.dxf.layer].append(e)
    if any(e.dxftype() == "SPLINE" for e in msp):
        failures.append("%s: holds a spline" % case)
    types = {name: sorted({e.dxftype() for e in es}) for name, es in by_layer.items()}
    allowed = {"POCKETS": {"CIRCLE", "LWPOLYLINE"}, "PASSES": {"LINE"}, "PICTURE": {"LWPOLYLINE"},
               "OUTLINE": {"LWPOLYLINE"}}
    for name in LAYERS:
        if not set(types[name]) <= allowed[name]:
            failures.append("%s: layer %s holds %s" % (case, name, types[name]))

    bitmap = Image.open(case + ".bmp")
    elements, width_mm, height_mm = svg_elements(case)
    d = width_mm / bitmap.size[0]
    picture = box(0, 0, width_mm, height_mm)

    pictures = by_layer["PICTURE"]
    if len(pictures) != 1 or not pictures[0].closed:
        failures.append("%s: PICTURE is not one closed polyline" % case)
    else:
        corners = sorted((round(x, 9), round(y, 9)) for x, y in pictures[0].vertices())
        expected = sorted((round(x, 9), round(y, 9))
                          for x, y in ((0, 0), (width_mm, 0), (width_mm, height_mm), (0, height_mm)))
        if corners != expected:
            failures.append("%s: PICTURE is %s, the one-bit file %s" % (case, corners, expected))
    outlines = by_layer["OUTLINE"]
    if len(outlines) != 1 or not outlines[0].closed or len(outlines[0]) != 4:
        failures.append("%s: OUTLINE is not one closed rectangle" % case)

    # The passes: the SVG's subpaths turned to Y up, a repeat once.
    lines = {}
    seen = set()
    for e in by_layer["PASSES"]:
        key = tuple(round(v, 6) for v in (e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y))
        # Two elements may lie on one another (pips at the tile's edges);
        # within one element a line is there once.
        if (element_of(e), key) in seen:
            failures.append("%s: the LINE %s of element %s is there twice" % (case, key, element_of(e)))
        seen.add((element_of(e), key))
        lines.setdefault(element_of(e), []).append(key)
    for number, subpaths, _ in elements:
        turned = []
        for x1, y1, x2, y2 in subpaths:
            pass_ = (x1, height_mm - y1, x2, height_mm - y2)
            if not turned or turned[-1] != pass_:
                turned.append(pass_)
        got = lines.get(number, [])
        if len(got) != len(turned) or any(abs(a - b) > 0.0005 for g, t in zip(got, turned) for a, b in zip(g, t)):
            failures.append("%s: element %d has the lines %s, the SVG %s" % (case, number, got[:3], turned[:3]))
    if set(lines) - {number for number, _, _ in elements}:
        failures.append("%s: lines of unknown elements %s" % (case, sorted(set(lines), key=str)))

    # The pockets: one for each element with passes, in order.
    pockets = by_layer["POCKETS"]
    numbers = [element_of(e) for e in pockets]
    with_passes = [n for n, subpaths, _ in elements if subpaths]
    if numbers != with_passes:
        failures.append("%s: pockets of the elements %s, passes in %s" % (case, numbers, with_passes))
        return
    for e, number in zip(pockets, numbers):
        subpaths, ident = next((sub, ident) for n, sub, ident in elements if n == number)
        subpaths = [(x1, height_mm - y1, x2, height_mm - y2) for x1, y1, x2, y2 in subpaths]
        whole = union_of_discs(subpaths, d / 2)
        union = whole.intersection(picture)
        outline = outline_polygon(e, d)
        if e.dxftype() == "LWPOLYLINE":
            if not e.closed:
                failures.append("%s: pocket %d is not closed" % (case, number))
            points = [(round(x, 9), round(y, 9)) for x, y in e.vertices()]
            if any(points[i] == points[(i + 1) % len(points)] for i in range(len(points))):
                failures.append("%s: pocket %d repeats a vertex" % (case, number))
        # A circle of the milled area about its centroid, for a round pip
        # that no edge cuts, where that circle fits the picture too.
        uncut = whole.difference(picture).area <= 1e-9 * whole.area
        centre, radius = whole.centroid, math.sqrt(whole.area / math.pi)
        fits = radius <= centre.x <= width_mm - radius and radius <= centre.y <= height_mm - radius
        expect_circle = round_pips and ident != "separator" and uncut and fits
        if (e.dxftype() == "CIRCLE") != expect_circle:
            failures.append("%s: pocket %d (%s) is a %s" % (case, number, ident, e.dxftype()))
        if abs(outline.area - union.area) > 0.01 * union.area:
            failures.append("%s: pocket %d holds %.6f mm2, the head removes %.6f" % (case, number, outline.area,
                                                                                    union.area))
        distance = outline.boundary.hausdorff_distance(union.boundary)
        if distance > d:
            failures.append("%s: pocket %d lies %.4f mm off what the head removes" % (case, number, distance))
    return d


def page_height_px(pdf, dpi):
    info = subprocess.run(["pdfinfo", pdf], check=True, capture_output=True, text=True).stdout
    match = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
    return float(match.group(2)) / 72 * dpi


def check_rendering(case, d, failures):
    bitmap = Image.open(case + ".bmp").convert("RGB")
    width, height = bitmap.size
    white = [[bitmap.getpixel((x, y)) == (255, 255, 255) for x in range(width)] for y in range(height)]
    with tempfile.TemporaryDirectory() as runtime:
        environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=runtime)
        subprocess.run(["librecad", "dxf2pdf", "-s", "1", "-f", "0,0,0,0", case + ".dxf"], check=True,
                       env=environment, capture_output=True)
    dpi = 25.4 / d
    subprocess.run(["pdftoppm", "-r", repr(dpi), "-aa", "no", "-aaVector", "no", "-png", "-singlefile",
                    case + ".pdf", case + "_render"], check=True)
    rendering = Image.open(case + "_render.png").convert("RGB")
    # The drawing's origin lies at the page's lower-left corner.
    top = round(page_height_px(case + ".pdf", dpi)) - height
    margin = 3
    left_px, top_px = -margin, top - margin
    span_w, span_h = width + 2 * margin, height + 2 * margin
    red = [[False] * span_w for _ in range(span_h)]
    grey = []
    for v in range(span_h):
        for u in range(span_w):
            x, y = left_px + u, top_px + v
            if 0 <= x < rendering.size[0] and 0 <= y < rendering.size[1]:
                colour = rendering.getpixel((x, y))
                red[v][u] = colour == (255, 0, 0)
                if colour == (128, 128, 128):
                    grey.append((x, y - top))
    # The grey PICTURE rectangle, where no other layer covers it (pockets
    # may run along the whole border), lies on the picture's border: the
    # registration holds to a pixel.
    def on_border(x, y):
        return (min(abs(x), abs(x - width)) <= 1 and -1 <= y <= height + 1) or \
            (min(abs(y), abs(y - height)) <= 1 and -1 <= x <= width + 1)

    if not all(on_border(x, y) for x, y in grey):
        failures.append("%s: the printed picture does not lie at the page's corner" % case)
        return
    # Outside: what a 4-connected fill from the border reaches without
    # crossing an outline; the pockets are the rest.
    outside = [[False] * span_w for _ in range(span_h)]
    stack = [(u, v) for u in range(span_w) for v in (0, span_h - 1)] + \
            [(u, v) for v in range(span_h) for u in (0, span_w - 1)]
    while stack:
        u, v = stack.pop()
        if not (0 <= u < span_w and 0 <= v < span_h) or outside[v][u] or red[v][u]:
            continue
        outside[v][u] = True
        stack.extend(((u + 1, v), (u - 1, v), (u, v + 1), (u, v - 1)))

    def pocket(x, y):
        return not outside[y + margin][x + margin]

    def near(test, x, y, w, h):
        return any(test(u, v) for v in range(max(-margin, y - 1), min(h + margin, y + 2))
                   for u in range(max(-margin, x - 1), min(w + margin, x + 2)))

    if not any(any(row) for row in red):
        failures.append("%s: LibreCAD printed no pocket" % case)
        return
    for y in range(height):
        for x in range(width):
            if white[y][x] and not near(pocket, x, y, width, height):
                failures.append("%s: white pixel (%d, %d) lies outside every printed pocket" % (case, x, y))
                return
    in_picture = lambda u, v: 0 <= u < width and 0 <= v < height and white[v][u]
    for v in range(span_h):
        for u in range(span_w):
            x, y = u - margin, v - margin
            if red[v][u] and not near(in_picture, x, y, width, height):
                failures.append("%s: printed outline pixel (%d, %d) is no neighbour of a white pixel" % (case, x, y))
                return


def main(cases):
    failures = []
    for case in cases:
        try:
            with open(case + ".txt") as f:
                kind = f.read().split()[0]
            check_raw(case, failures)
            if kind == "read":
                check_reading(case, failures)
                continue
            d = check_document(case, kind == "round", failures)
            if d is not None:
                check_rendering(case, d, failures)
        except (OSError, ValueError, ET.ParseError, ezdxf.DXFError, subprocess.CalledProcessError) as error:
            failures.append("%s: %s" % (case, error))
    for failure in failures[:40]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
