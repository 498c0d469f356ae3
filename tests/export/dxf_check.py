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
- Layers: POCKETS, PASSES, PICTURE and OUTLINE, one PIPS_<depth>MM and one
  SEPARATOR_<depth>MM, each of its own colour; every entity takes its colour
  and line type from its layer; no spline.
- PICTURE is the one-bit file's extent; OUTLINE one closed rectangle.
- PASSES: per element (the XDATA of DOMINO), the LINEs are the SVG's subpaths
  turned to Y up, to 0.0005 mm, a repeated subpath once; no LINE twice in
  one element.
- With CASE.design (the tile's design as its owner gives it, standing, in
  the tile's frame: "depths PIP SEPARATOR", "tile W H LYING", then one line
  "disc|square|rectangle N X Y SIZE_X SIZE_Y DEPTH" per element): the layers
  are named after the depths (nine decimals at most, no trailing zeros);
  the design, laid over the picture here (lying: (H - y, x); standing: the
  tile's top edge on the picture's), is on them to 0.0005 mm: a CIRCLE of
  the pip's diameter about its centre for a disc, a closed square for a
  square pip on PIPS_*, the rectangle as one closed polyline on
  SEPARATOR_* (nothing there without a separator), each with its element
  number; a round pip's POCKETS circle (the area the head sweeps) lies
  within half a head of its disc's centre, its diameter within a head.
- Every POCKETS polyline is one closed ring: ezdxf's path of it is closed,
  no piece of it and no edge between vertices is shorter than 1e-6 mm, every
  arc turns counter-clockwise as the ring does.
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
  white pixel. At eight pixels a head, every printed pixel of a design
  layer's colour lies within two pixels of its outlines, and each outline
  that crosses the picture shows.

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
DESIGN_PREFIXES = ("PIPS_", "SEPARATOR_")
TOLERANCE = 0.0005
SHORTEST_PIECE = 1e-6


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


def depth_text(depth):
    """A depth as the layer's name holds it."""
    text = "%.9f" % depth
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


def read_design(case):
    """The design file's depths, tile (width, height, lying) and elements, or None without one."""
    if not os.path.exists(case + ".design"):
        return None
    design = {"elements": []}
    with open(case + ".design") as f:
        for line in f:
            words = line.split()
            if words[0] == "depths":
                design["depths"] = (float(words[1]), float(words[2]))
            elif words[0] == "tile":
                design["tile"] = (float(words[1]), float(words[2]), words[3] == "1")
            else:
                design["elements"].append((words[0], int(words[1])) + tuple(float(w) for w in words[2:]))
    return design


def design_layers(doc, case, failures):
    """The names of the PIPS_* and SEPARATOR_* layers, one of each."""
    names = []
    for prefix in DESIGN_PREFIXES:
        found = [layer.dxf.name for layer in doc.layers if layer.dxf.name.startswith(prefix)]
        if len(found) != 1:
            failures.append("%s: the layers %s, expected one %s*" % (case, found, prefix))
            return None
        names.append(found[0])
    return tuple(names)


def check_ring(case, number, e, failures):
    """A pocket's polyline as an importer joins it: one closed ring, no piece of no length, one sense."""
    points = e.get_points("xyb")
    if len(points) < 2 or not e.closed:
        failures.append("%s: pocket %d is no closed ring" % (case, number))
        return
    for i, (x, y, _) in enumerate(points):
        nx, ny, _ = points[(i + 1) % len(points)]
        if math.hypot(nx - x, ny - y) < SHORTEST_PIECE:
            failures.append("%s: pocket %d has an edge of %.3g mm from vertex %d" % (case, number,
                                                                                     math.hypot(nx - x, ny - y), i))
            return
    if any(b < 0 for _, _, b in points):
        failures.append("%s: pocket %d has an arc turning clockwise" % (case, number))
    path = ezdxf.path.make_path(e)
    if not path.is_closed:
        failures.append("%s: the path of pocket %d is open" % (case, number))
    start = path.start
    for command in path:
        if math.hypot(command.end.x - start.x, command.end.y - start.y) < SHORTEST_PIECE:
            failures.append("%s: the path of pocket %d has a piece of no length" % (case, number))
            return
        start = command.end
    flat = list(path.flattening(0.0001))
    twice = sum(a.x * b.y - b.x * a.y for a, b in zip(flat, flat[1:] + flat[:1]))
    if not twice > 0:
        failures.append("%s: pocket %d runs clockwise" % (case, number))


def check_design(case, design, layers, by_layer, pockets, d, height_mm, failures):
    """The design's layers against the design laid over the picture here."""
    pip_depth, separator_depth = design["depths"]
    expected_names = ("PIPS_%sMM" % depth_text(pip_depth), "SEPARATOR_%sMM" % depth_text(separator_depth))
    if layers != expected_names:
        failures.append("%s: the design's layers %s, the depths give %s" % (case, layers, expected_names))
        return
    tile_width, tile_height, lying = design["tile"]

    def place(x, y):
        return (tile_height - y, x) if lying else (x, y + height_mm - tile_height)

    def near(a, b):
        return all(abs(u - v) <= TOLERANCE for u, v in zip(a, b))

    circles_of_pockets = {element_of(e): e for e in pockets if e.dxftype() == "CIRCLE"}
    for layer, kinds, depth in ((layers[0], ("disc", "square"), pip_depth),
                                (layers[1], ("rectangle",), separator_depth)):
        expected = [el for el in design["elements"] if el[0] in kinds]
        got = by_layer[layer]
        if [element_of(e) for e in got] != [el[1] for el in expected]:
            failures.append("%s: %s holds the elements %s, the design %s" % (
                case, layer, [element_of(e) for e in got], [el[1] for el in expected]))
            continue
        for e, (shape, number, x, y, size_x, size_y, element_depth) in zip(got, expected):
            if abs(element_depth - depth) > 1e-12:
                failures.append("%s: element %d is %g deep on %s" % (case, number, element_depth, layer))
            centre = place(x, y)
            if lying:
                size_x, size_y = size_y, size_x
            if shape == "disc":
                if e.dxftype() != "CIRCLE" or not near((e.dxf.center.x, e.dxf.center.y), centre) or \
                        abs(2 * e.dxf.radius - size_x) > TOLERANCE:
                    failures.append("%s: pip %d is not the disc of %.4f mm about %s" % (case, number, size_x,
                                                                                      centre))
                    continue
                pocket = circles_of_pockets.get(number)
                if pocket is not None and (
                        math.dist((pocket.dxf.center.x, pocket.dxf.center.y), centre) > d / 2 or
                        abs(2 * pocket.dxf.radius - size_x) > d):
                    failures.append("%s: pip %d lies off its pocket's circle" % (case, number))
                continue
            corners = sorted((centre[0] + sx * size_x / 2, centre[1] + sy * size_y / 2)
                             for sx in (-1, 1) for sy in (-1, 1))
            if e.dxftype() != "LWPOLYLINE" or not e.closed or len(e) != 4 or \
                    any(b != 0 for _, _, b in e.get_points("xyb")):
                failures.append("%s: element %d on %s is not a closed rectangle" % (case, number, layer))
                continue
            got_corners = sorted((x, y) for x, y in e.vertices())
            if not all(near(a, b) for a, b in zip(got_corners, corners)):
                failures.append("%s: element %d on %s is %s, the design %s" % (case, number, layer, got_corners,
                                                                              corners))


def check_document(case, round_pips, failures):
    doc = check_reading(case, failures)

    colours = {}
    for name in LAYERS:
        if not doc.layers.has_entry(name):
            failures.append("%s: no layer %s" % (case, name))
            return
        colours[name] = doc.layers.get(name).color
    layers = design_layers(doc, case, failures)
    if layers is None:
        return
    for name in layers:
        colours[name] = doc.layers.get(name).color
    if len(set(colours.values())) != len(colours):
        failures.append("%s: the layers share colours %s" % (case, colours))

    msp = doc.modelspace()
    by_layer = {name: [] for name in LAYERS + layers}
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
               "OUTLINE": {"LWPOLYLINE"}, layers[0]: {"CIRCLE", "LWPOLYLINE"}, layers[1]: {"LWPOLYLINE"}}
    for name in LAYERS + layers:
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
            check_ring(case, number, e, failures)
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
    design = read_design(case)
    if design is not None:
        check_design(case, design, layers, by_layer, pockets, d, height_mm, failures)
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


def check_design_printed(case, d, failures):
    """LibreCAD's print of the design's layers (drawn before the pockets, which may hide parts of
    them), rasterised at eight pixels a head over the picture: every pixel of a design layer's
    colour lies within two pixels of that layer's outlines, and every outline that crosses the
    picture shows at least one pixel."""
    doc = ezdxf.readfile(case + ".dxf")
    layers = design_layers(doc, case, failures)
    if layers is None:
        return
    colours = {layers[0]: (255, 0, 255), layers[1]: (255, 127, 0)}
    bitmap = Image.open(case + ".bmp")
    width, height = bitmap.size
    sub = 8
    dpi = sub * 25.4 / d
    top = round(page_height_px(case + ".pdf", dpi)) - height * sub
    subprocess.run(["pdftoppm", "-r", repr(dpi), "-aa", "no", "-aaVector", "no", "-x", "0", "-y", str(top),
                    "-W", str(width * sub), "-H", str(height * sub), "-png", "-singlefile", case + ".pdf",
                    case + "_design"], check=True)
    rendering = Image.open(case + "_design.png").convert("RGB")
    pixel_mm = d / sub
    picture = box(2 * pixel_mm, 2 * pixel_mm, width * d - 2 * pixel_mm, height * d - 2 * pixel_mm)
    w, h = rendering.size
    data = rendering.getdata()
    for layer in layers:
        outlines = []
        for e in doc.modelspace().query("*[layer=='%s']" % layer):
            if e.dxftype() == "CIRCLE":
                outlines.append(Point(e.dxf.center.x, e.dxf.center.y).buffer(e.dxf.radius, 256).boundary)
            else:
                outlines.append(Polygon([(x, y) for x, y in e.vertices()]).boundary)
        printed = [((i % w + 0.5) * pixel_mm, height * d - (i // w + 0.5) * pixel_mm)
                   for i, colour in enumerate(data) if colour == colours[layer]]
        shown = [False] * len(outlines)
        for x, y in printed:
            point = Point(x, y)
            distances = [o.distance(point) for o in outlines]
            if not distances or min(distances) > 2 * pixel_mm:
                failures.append("%s: a printed pixel of %s at (%.4f, %.4f) mm lies on none of its outlines" %
                                (case, layer, x, y))
                return
            for k, distance in enumerate(distances):
                shown[k] = shown[k] or distance <= 2 * pixel_mm
        for k, outline in enumerate(outlines):
            if outline.intersects(picture) and not shown[k]:
                failures.append("%s: LibreCAD printed nothing of outline %d on %s" % (case, k, layer))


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
                check_design_printed(case, d, failures)
        except (OSError, ValueError, ET.ParseError, ezdxf.DXFError, subprocess.CalledProcessError) as error:
            failures.append("%s: %s" % (case, error))
    for failure in failures[:40]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
