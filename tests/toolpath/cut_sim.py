#!/usr/bin/python3
"""Mills a G-code program into a simulated block of stock: a heightmap of
the stock's top face, one cell every RESOLUTION mm (0.005 mm unless told),
cut by a flat end mill along the canonical moves that LinuxCNC's interpreter
rs274 reports for the program (straight traverses and feeds, and arcs and
helices as ARC_FEED), so that what a program mills is measured by a reader we
did not write.

A move removes, at every cell whose centre comes within the cutter's radius
of the move's centre line, the stock above the lowest height the cutter's
flat end had while over the cell: computed exactly for lines, ramps, arcs and
helices (the latest time at which the cell is covered, for a descent). The heightmap is kept one window at a time (each element of the
design with a margin around it), so memory follows the largest pocket, not
the tile.

Beside the cut, each move is checked as the machine would make it: no rapid
at or below the top face, none that removes stock, and no straight plunge
into stock (a descent without sideways motion where stock stands under the
cutter), unless the case allows bores.

Usage: cut_sim.py --selftest
    mills small hand-made programs whose result is known (a slot, a plunge,
    a full circle, a ramp, a helix) and checks the heightmap against them.

Usage: cut_sim.py CASE...
    CASE.nc or CASE.ngc is milled; CASE.design gives, one a line:
        cutter MM               the end mill's diameter as it is milled with
        resolution MM           optional, the cell size (at most 0.005)
        bores yes               optional: straight plunges are allowed
        region X0 Y0 X1 Y1      optional, any number: only the cuts that
                                start or end inside a region are held
                                against the elements (a board of many
                                tiles, a few of them checked)
        element N disc|square|rectangle CX CY SX SY DEPTH
                                an element of the design in the program's
                                frame (mm, X0 Y0 the program's zero)
    and every element is held against its design: every wall within 0.01 mm
    of the outline (inside corners taken rounded at the cutter's radius),
    less than 0.5 % of its area cut outside the design or left standing
    inside, its floor exactly at depth; and no cutting position anywhere
    lies outside every element less the cutter's radius.
    Prints one line per element with its worst wall deviation and shares,
    and one line per fault. Exit status 0 when every case passes.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "export"))
import gcode_check  # noqa: E402  (rs274's run and its output's parsing)

MAX_RESOLUTION = 0.005
WALL_LIMIT = 0.01  # mm
SHARE_LIMIT = 0.005  # of an element's area
FLOOR_TOLERANCE = 1.5e-4  # mm: rs274 reports four decimals
CUT = 1e-4  # mm below the top face that counts as cut


class Move:
    """One canonical move: kind 'rapid', 'feed' or 'arc', from start to end
    (x, y, z); an arc also has its centre and signed sweep in radians
    (positive counter-clockwise)."""

    def __init__(self, kind, start, end, feed=0.0, centre=None, sweep=0.0):
        self.kind = kind
        self.start = start
        self.end = end
        self.feed = feed
        self.centre = centre
        self.sweep = sweep

    def radius(self):
        return math.hypot(self.start[0] - self.centre[0], self.start[1] - self.centre[1])

    def point(self, t):
        """The position at fraction t of the move."""
        z = self.start[2] + (self.end[2] - self.start[2]) * t
        if self.kind != "arc":
            return (self.start[0] + (self.end[0] - self.start[0]) * t,
                    self.start[1] + (self.end[1] - self.start[1]) * t, z)
        a0 = math.atan2(self.start[1] - self.centre[1], self.start[0] - self.centre[0])
        r0 = self.radius()
        r1 = math.hypot(self.end[0] - self.centre[0], self.end[1] - self.centre[1])
        r = r0 + (r1 - r0) * t
        a = a0 + self.sweep * t
        return (self.centre[0] + r * math.cos(a), self.centre[1] + r * math.sin(a), z)

    def length_xy(self):
        if self.kind == "arc":
            return abs(self.sweep) * self.radius()
        return math.hypot(self.end[0] - self.start[0], self.end[1] - self.start[1])


def moves_of(calls):
    """The moves of rs274's canonical calls, from X0 Y0 Z0."""
    moves = []
    position = (0.0, 0.0, 0.0)
    feed = 0.0
    for name, arguments in calls:
        if name == "SET_FEED_RATE":
            feed = float(arguments)
        elif name in ("STRAIGHT_TRAVERSE", "STRAIGHT_FEED"):
            end = tuple(float(v) for v in arguments.split(",")[:3])
            moves.append(Move("rapid" if name == "STRAIGHT_TRAVERSE" else "feed", position, end, feed))
            position = end
        elif name == "ARC_FEED":
            values = [float(v) for v in arguments.split(",")]
            end = (values[0], values[1], values[5])
            centre = (values[2], values[3])
            rotation = int(values[4])
            a0 = math.atan2(position[1] - centre[1], position[0] - centre[0])
            a1 = math.atan2(end[1] - centre[1], end[0] - centre[0])
            if rotation > 0:
                sweep = (a1 - a0) % (2 * math.pi)
                if sweep < 1e-9:
                    sweep = 2 * math.pi
                sweep += (rotation - 1) * 2 * math.pi
            else:
                sweep = -((a0 - a1) % (2 * math.pi))
                if sweep > -1e-9:
                    sweep = -2 * math.pi
                sweep -= (-rotation - 1) * 2 * math.pi
            moves.append(Move("arc", position, end, feed, centre, sweep))
            position = end
    return moves


def read_program(path, failures):
    class Collect:
        def fail(self, text):
            failures.append("%s: %s" % (path, text))
    return moves_of(gcode_check.run_rs274(path, Collect()))


class Stock:
    """A window of the stock's top face: heights (0 the top face, negative
    into the stock) at the cell centres x0 + (i + 0.5) res, y0 + (j + 0.5) res."""

    def __init__(self, x0, y0, x1, y1, resolution):
        self.res = resolution
        self.nx = max(1, int(math.ceil((x1 - x0) / resolution)))
        self.ny = max(1, int(math.ceil((y1 - y0) / resolution)))
        self.x0 = x0
        self.y0 = y0
        self.height = np.zeros((self.ny, self.nx), dtype=np.float64)
        self.xs = x0 + (np.arange(self.nx) + 0.5) * resolution
        self.ys = y0 + (np.arange(self.ny) + 0.5) * resolution

    def _box(self, left, bottom, right, top):
        i0 = max(0, int(math.floor((left - self.x0) / self.res - 0.5)))
        i1 = min(self.nx, int(math.ceil((right - self.x0) / self.res + 0.5)))
        j0 = max(0, int(math.floor((bottom - self.y0) / self.res - 0.5)))
        j1 = min(self.ny, int(math.ceil((top - self.y0) / self.res + 0.5)))
        if i0 >= i1 or j0 >= j1:
            return None
        return (slice(j0, j1), slice(i0, i1))

    def _grid(self, box):
        """The cell centres of a box, as a row and a column that broadcast."""
        return self.xs[box[1]][None, :], self.ys[box[0]][:, None]

    def _lower(self, box, reached, z):
        """Cuts the cells of a box to the heights z where reached."""
        view = self.height[box]
        np.minimum(view, np.where(reached, z, np.inf), out=view)

    def line(self, p, q, radius):
        """The cutter along the straight move p-q (x, y, z): each cell within
        the radius of the centre line at some time is cut to the lowest
        height the cutter had while over it (the latest time for a descent,
        the earliest for a climb), exactly."""
        box = self._box(min(p[0], q[0]) - radius, min(p[1], q[1]) - radius,
                        max(p[0], q[0]) + radius, max(p[1], q[1]) + radius)
        if box is None:
            return
        x, y = self._grid(box)
        dx = q[0] - p[0]
        dy = q[1] - p[1]
        ex = x - p[0]
        ey = y - p[1]
        length2 = dx * dx + dy * dy
        if length2 < 1e-18:
            self._lower(box, ex * ex + ey * ey <= radius * radius + 1e-12, min(p[2], q[2]))
            return
        b = ex * dx + ey * dy
        c = ex * ex + ey * ey - radius * radius - 1e-12
        disc = b * b - length2 * c
        root = np.sqrt(np.maximum(disc, 0.0))
        t_low = np.maximum((b - root) / length2, 0.0)
        t_high = np.minimum((b + root) / length2, 1.0)
        reached = (disc >= 0) & (t_low <= t_high)
        t = t_high if q[2] < p[2] else t_low
        self._lower(box, reached, p[2] + (q[2] - p[2]) * t)

    def arc(self, move, radius):
        """The cutter along an arc or a helix, exactly as line() does: the
        latest (descending) or earliest (climbing) angle at which the cutter
        covers a cell."""
        cx, cy = move.centre
        r = move.radius()
        sweep = move.sweep
        a0 = math.atan2(move.start[1] - cy, move.start[0] - cx)
        end = a0 + sweep
        box = self._box(*arc_box(move, radius))
        if box is None:
            return
        if move.end[2] == move.start[2] and abs(sweep) <= 2 * math.pi:
            self._flat_arc(box, move, r, a0, radius)
            return
        x, y = self._grid(box)
        ex = x - cx
        ey = y - cy
        rho = np.hypot(ex, ey)
        phi = np.arctan2(ey, ex)
        with np.errstate(divide="ignore", invalid="ignore"):
            k = (rho * rho + r * r - radius * radius - 1e-12) / (2 * rho * r)
        k = np.where(rho * r > 0, k, np.where(rho * rho + r * r <= radius * radius + 1e-12, -1.0, 2.0))
        alpha = np.arccos(np.clip(k, -1.0, 1.0))
        direction = 1.0 if sweep > 0 else -1.0
        descending = move.end[2] < move.start[2]
        span = abs(sweep)
        if descending or move.end[2] == move.start[2]:
            # From the end backwards: how far until the cutter covers the cell.
            d = np.mod(direction * (end - phi) + math.pi, 2 * math.pi) - math.pi
            back = np.where(np.abs(d) <= alpha, 0.0, np.where(d > alpha, d - alpha, d + 2 * math.pi - alpha))
            u = 1 - back / span
        else:
            d = np.mod(direction * (phi - a0) + math.pi, 2 * math.pi) - math.pi
            ahead = np.where(np.abs(d) <= alpha, 0.0, np.where(d > alpha, d - alpha, d + 2 * math.pi - alpha))
            u = ahead / span
        reached = (k <= 1) & (u >= -1e-12) & (u <= 1 + 1e-12)
        self._lower(box, reached, move.start[2] + (move.end[2] - move.start[2]) * np.clip(u, 0.0, 1.0))

    def _flat_arc(self, box, move, r, a0, radius):
        """An arc at one height: the cells within the radius of the arc,
        those of its sector's ring by two half-plane tests, the rest within
        the radius of an end."""
        cx, cy = move.centre
        x, y = self._grid(box)
        ex = x - cx
        ey = y - cy
        rho2 = ex * ex + ey * ey
        outer = (r + radius) ** 2 + 1e-12
        inner = max(0.0, r - radius) ** 2 - 1e-12 if r > radius else -1.0
        ring = (rho2 <= outer) & (rho2 >= inner)
        sweep = move.sweep
        if abs(sweep) < 2 * math.pi - 1e-12:
            # Counter-clockwise from s to e; a clockwise arc is the same
            # sector seen from its end.
            a_s, a_e = (a0, a0 + sweep) if sweep > 0 else (a0 + sweep, a0)
            sx, sy = math.cos(a_s), math.sin(a_s)
            fx, fy = math.cos(a_e), math.sin(a_e)
            after_start = sx * ey - sy * ex >= 0
            before_end = ex * fy - ey * fx >= 0
            span = (after_start & before_end) if abs(sweep) <= math.pi else (after_start | before_end)
            ring &= span
            for a in (a_s, a_e):
                px = cx + r * math.cos(a)
                py = cy + r * math.sin(a)
                ring |= (x - px) ** 2 + (y - py) ** 2 <= radius * radius + 1e-12
        self._lower(box, ring, move.end[2])

    def mill(self, move, radius):
        """Cuts one move."""
        if move.kind == "arc":
            self.arc(move, radius)
        else:
            self.line(move.start, move.end, radius)

    def stock_under(self, x, y, radius, z):
        """Whether stock stands above z anywhere under the cutter at (x, y)."""
        inner = max(0.0, radius - self.res)
        box = self._box(x - inner, y - inner, x + inner, y + inner)
        if box is None:
            return False
        gx, gy = self._grid(box)
        mask = (gx - x) ** 2 + (gy - y) ** 2 <= inner * inner + np.zeros_like(gx * gy)
        return bool(np.any(self.height[box][mask] > z + CUT))


def arc_box(move, radius):
    """The box an arc's cutter sweeps: its ends and the axis points its
    sweep passes, widened by the radius (a helix's small change of radius
    included)."""
    cx, cy = move.centre
    r = max(move.radius(), math.hypot(move.end[0] - cx, move.end[1] - cy))
    a0 = math.atan2(move.start[1] - cy, move.start[0] - cx)
    xs = [move.start[0], move.end[0]]
    ys = [move.start[1], move.end[1]]
    if abs(move.sweep) >= 2 * math.pi - 1e-12:
        xs += [cx - r, cx + r]
        ys += [cy - r, cy + r]
    else:
        low = min(a0, a0 + move.sweep)
        high = max(a0, a0 + move.sweep)
        k = math.ceil(low / (math.pi / 2))
        while k * math.pi / 2 <= high:
            a = k * math.pi / 2
            xs.append(cx + r * round(math.cos(a)))
            ys.append(cy + r * round(math.sin(a)))
            k += 1
    return (min(xs) - radius, min(ys) - radius, max(xs) + radius, max(ys) + radius)


def reach_box(move, radius):
    """The box the cutter sweeps over along a move."""
    if move.kind == "arc":
        return arc_box(move, radius)
    return (min(move.start[0], move.end[0]) - radius, min(move.start[1], move.end[1]) - radius,
            max(move.start[0], move.end[0]) + radius, max(move.start[1], move.end[1]) + radius)


def overlaps(a, b):
    return a[0] <= b[2] and b[0] <= a[2] and a[1] <= b[3] and b[1] <= a[3]


def check_moves(moves, failures, where):
    """The rapids: never at or below the top face, never down into it."""
    for index, m in enumerate(moves):
        if m.kind != "rapid":
            continue
        sideways = abs(m.end[0] - m.start[0]) > 1e-9 or abs(m.end[1] - m.start[1]) > 1e-9
        if sideways and (m.start[2] <= 0 or m.end[2] <= 0):
            failures.append("%s: move %d, a rapid sideways at Z %.4f to %.4f" % (where, index, m.start[2], m.end[2]))
        if m.end[2] <= 0:
            failures.append("%s: move %d, a rapid down to Z %.4f" % (where, index, m.end[2]))


def mill_window(stock, moves, radius, bores, failures, where):
    """Mills every move that reaches the window, in order; a straight
    plunge into stock is a fault unless bores are allowed."""
    window = (stock.x0, stock.y0, stock.x0 + stock.nx * stock.res, stock.y0 + stock.ny * stock.res)
    for index, m in enumerate(moves):
        if m.start[2] > 0 and m.end[2] > 0:
            continue
        if not overlaps(reach_box(m, radius), window):
            continue
        straight_down = (m.kind != "arc" and m.end[2] < m.start[2] - 1e-9 and abs(m.end[0] - m.start[0]) < 1e-9
                         and abs(m.end[1] - m.start[1]) < 1e-9)
        if straight_down and not bores and stock.stock_under(m.end[0], m.end[1], radius, m.end[2]):
            failures.append("%s: move %d, a straight plunge into stock at X %.4f Y %.4f to Z %.4f"
                            % (where, index, m.end[0], m.end[1], m.end[2]))
        if m.kind == "rapid" and m.end[2] <= 0:
            continue  # reported by check_moves
        stock.mill(m, radius)


# --- The design ------------------------------------------------------------------------------


class Element:
    def __init__(self, number, shape, cx, cy, sx, sy, depth):
        self.number = number
        self.shape = shape
        self.cx, self.cy, self.sx, self.sy, self.depth = cx, cy, sx, sy, depth

    def signed_distance(self, x, y, corner=0.0):
        """Distance from the outline, negative inside; a rectangle's corners
        rounded at `corner`."""
        dx = x - self.cx
        dy = y - self.cy
        if self.shape == "disc":
            return np.hypot(dx, dy) - self.sx / 2
        r = min(corner, self.sx / 2, self.sy / 2)
        qx = np.abs(dx) - self.sx / 2 + r
        qy = np.abs(dy) - self.sy / 2 + r
        outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0))
        return outside + np.minimum(np.maximum(qx, qy), 0) - r

    def box(self, margin):
        return (self.cx - self.sx / 2 - margin, self.cy - self.sy / 2 - margin,
                self.cx + self.sx / 2 + margin, self.cy + self.sy / 2 + margin)


def read_design(path):
    values = {"resolution": MAX_RESOLUTION, "bores": False, "elements": [], "regions": []}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == "element":
                number = int(fields[1])
                numbers = [float(v) for v in fields[3:8]]
                values["elements"].append(Element(number, fields[2], *numbers))
            elif fields[0] == "bores":
                values["bores"] = fields[1] == "yes"
            elif fields[0] == "region":
                values["regions"].append(tuple(float(v) for v in fields[1:5]))
            else:
                values[fields[0]] = float(fields[1])
    values["resolution"] = min(values["resolution"], MAX_RESOLUTION)
    return values


def in_regions(moves, regions):
    """The moves that start or end inside one of the regions; all of them
    where none is given."""
    if not regions:
        return moves

    def inside(point):
        return any(r[0] <= point[0] <= r[2] and r[1] <= point[1] <= r[3] for r in regions)

    return [m for m in moves if inside(m.start) or inside(m.end)]


def check_centres(moves, elements, radius, failures, where):
    """Every cutting position lies inside some element less the cutter's
    radius (to 0.001 mm): a cut that strays outside shows here even where no
    window reaches."""
    for index, m in enumerate(moves):
        if m.kind == "rapid" or (m.start[2] >= -CUT and m.end[2] >= -CUT):
            continue
        steps = max(2, int(math.ceil(m.length_xy() / 0.05)) + 1)
        points = np.array([m.point(k / (steps - 1))[:2] for k in range(steps)])
        inside = np.zeros(steps, dtype=bool)
        for e in elements:
            inside |= e.signed_distance(points[:, 0], points[:, 1], radius) <= -radius + 0.001
        if not np.all(inside):
            x, y = points[np.argmin(inside)]
            failures.append("%s: move %d cuts at X %.4f Y %.4f, outside every element less the cutter"
                            % (where, index, x, y))
            return


def measure(stock, element, elements, radius):
    """An element's worst wall deviation (mm, signed: positive outside), the
    shares of its area cut outside every element and left standing inside
    it (inside corners taken rounded at the cutter's radius), and whether
    its floor, away from the walls, lies exactly at its depth."""
    x, y = stock.xs[None, :], stock.ys[:, None]
    h = stock.height
    res = stock.res
    full = h <= -element.depth + FLOOR_TOLERANCE
    sd_round = element.signed_distance(x, y, radius)
    others = np.zeros(h.shape, dtype=bool)
    inside_any = element.signed_distance(x, y) <= res
    window = (stock.x0, stock.y0, stock.x0 + stock.nx * res, stock.y0 + stock.ny * res)
    for other in elements:
        if other is not element and overlaps(other.box(radius), window):
            distance = other.signed_distance(x, y)
            others |= distance <= radius
            inside_any |= distance <= res
    # The walls: cut cells beside an uncut one, near this element's outline
    # and away from any other element's pocket.
    edge = np.zeros_like(full)
    edge[1:, :] |= full[1:, :] & ~full[:-1, :]
    edge[:-1, :] |= full[:-1, :] & ~full[1:, :]
    edge[:, 1:] |= full[:, 1:] & ~full[:, :-1]
    edge[:, :-1] |= full[:, :-1] & ~full[:, 1:]
    near = edge & (np.abs(sd_round) < radius) & ~others
    # The true wall lies between a cut cell's centre and its uncut
    # neighbour's: half a cell outward of the cut centre on average.
    deviations = sd_round[near] + res / 2
    worst = float(deviations[np.argmax(np.abs(deviations))]) if deviations.size else float("inf")
    area = float(np.count_nonzero(element.signed_distance(x, y) <= 0)) or 1.0
    cut_outside = np.count_nonzero((h < -CUT) & ~inside_any)
    standing = np.count_nonzero((sd_round < -res) & ~full)
    floor = (sd_round < -WALL_LIMIT) & ~others
    floor_ok = bool(np.any(floor)) and bool(np.all(np.abs(h[floor] + element.depth) <= FLOOR_TOLERANCE))
    heights = h[floor] if np.any(floor) else np.zeros(1)
    return worst, cut_outside / area, standing / area, floor_ok, (float(-heights.max()), float(-heights.min()))


def check_case(case):
    failures = []
    path = gcode_check.program_of(case)
    design = read_design(case + ".design")
    radius = design["cutter"] / 2
    res = design["resolution"]
    moves = read_program(path, failures)
    if not moves:
        failures.append("%s: rs274 reports no move" % case)
        return failures
    check_moves(moves, failures, case)
    check_centres(in_regions(moves, design["regions"]), design["elements"], radius, failures, case)
    for element in design["elements"]:
        margin = radius + 4 * res
        box = element.box(margin)
        stock = Stock(box[0], box[1], box[2], box[3], res)
        mill_window(stock, moves, radius, design["bores"], failures, "%s element %d" % (case, element.number))
        worst, outside, standing, floor_ok, floor = measure(stock, element, design["elements"], radius)
        print("%s: element %d: worst wall deviation %+.4f mm, cut outside %.3f %%, left standing %.3f %%"
              % (case, element.number, worst, 100 * outside, 100 * standing))
        if not abs(worst) <= WALL_LIMIT:
            failures.append("%s: element %d: a wall %.4f mm off the design" % (case, element.number, worst))
        if outside >= SHARE_LIMIT:
            failures.append("%s: element %d: %.2f %% cut outside the design" % (case, element.number, 100 * outside))
        if standing >= SHARE_LIMIT:
            failures.append("%s: element %d: %.2f %% left standing inside" % (case, element.number, 100 * standing))
        if not floor_ok:
            failures.append("%s: element %d: the floor is not at %.4f mm (from %.4f to %.4f)"
                            % (case, element.number, element.depth, floor[0], floor[1]))
    return failures


# --- The hand-made programs --------------------------------------------------------------------


def mill_text(text, window, radius, res=MAX_RESOLUTION, bores=False):
    """Mills a program given as text over window (x0, y0, x1, y1)."""
    import tempfile
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "t.ngc")
        with open(path, "w") as f:
            f.write(text)
        moves = read_program(path, failures)
    stock = Stock(*window, res)
    check_moves(moves, failures, "selftest")
    mill_window(stock, moves, radius, bores, failures, "selftest")
    return stock, failures


def selftest():
    problems = []
    header = "G21 G90 G17\nG0 Z1\n"

    def expect(name, condition, detail=""):
        if not condition:
            problems.append("%s: %s" % (name, detail))

    # A slot: 10 mm along X at 1 mm deep with a 2 mm cutter: a capsule of
    # 10 x 2 mm and two half discs, 20 + pi mm^2, flat at -1.
    stock, failures = mill_text(header + "G0 X0 Y0\nG1 Z0 F100\nG1 X1 Z-1\nG1 X10\nG1 X0\nG0 Z1\nM2\n",
                                (-2, -2, 12, 2), 1.0)
    cell = stock.res ** 2
    area = np.count_nonzero(stock.height < -CUT) * cell
    expect("slot", not failures, failures)
    expect("slot", abs(area - (20 + math.pi)) < 0.02, "cut area %.4f, expected %.4f" % (area, 20 + math.pi))
    expect("slot", abs(stock.height.min() + 1) < 1e-9, "deepest %.4f" % stock.height.min())
    expect("slot", np.all(stock.height[:, int(6 / stock.res)][np.abs(stock.ys) < 1 - stock.res] == -1),
           "the middle of the slot is not flat at -1")

    # A plunge: straight down 0.5 mm with a 1 mm cutter: a disc of pi / 4
    # mm^2, and the plunge into stock reported (allowed as a bore).
    text = header + "G0 X3 Y2\nG0 Z0.5\nG1 Z-0.5 F100\nG0 Z1\nM2\n"
    stock, failures = mill_text(text, (1, 0, 5, 4), 0.5)
    expect("plunge", any("straight plunge" in f for f in failures), "the plunge into stock went unseen")
    area = np.count_nonzero(stock.height < -CUT) * cell
    expect("plunge", abs(area - math.pi / 4) < 0.01, "cut area %.4f" % area)
    stock, failures = mill_text(text, (1, 0, 5, 4), 0.5, bores=True)
    expect("plunge", not failures, "a bore is reported: %s" % failures)

    # A full circle of radius 3 about (1, 1) with a 1 mm cutter, entered
    # from the air: an annulus 2.5 to 3.5 mm, 6 pi mm^2; its inside untouched.
    text = header + "G0 X4 Y1\nG1 Z-0.25 F100\nG2 X4 Y1 I-3 J0 F300\nG0 Z1\nM2\n"
    stock, failures = mill_text(text, (-3, -3, 5, 5), 0.5)
    expect("circle", any("straight plunge" in f for f in failures), "the plunge into stock went unseen")
    area = np.count_nonzero(stock.height < -CUT) * cell
    expect("circle", abs(area - 6 * math.pi) < 0.05, "cut area %.4f, expected %.4f" % (area, 6 * math.pi))
    x, y = np.meshgrid(stock.xs, stock.ys)
    rho = np.hypot(x - 1, y - 1)
    expect("circle", np.all(stock.height[rho < 2.5 - stock.res] == 0), "the inside is cut")
    expect("circle", np.all(stock.height[(rho > 2.5 + stock.res) & (rho < 3.5 - stock.res)] == -0.25),
           "the ring is not at -0.25")
    expect("circle", np.all(stock.height[rho > 3.5 + stock.res] == 0), "the outside is cut")

    # A ramp: from X0 Z0 to X10 Z-1 with a 1 mm cutter; the floor under the
    # centre line at x lies where the cutter's leading edge passed, at
    # -(x + 0.5) / 10, and no plunge is reported.
    stock, failures = mill_text(header + "G0 X0 Y0\nG1 Z0 F100\nG1 X10 Z-1\nG0 Z1\nM2\n", (-1, -1, 11, 1), 0.5)
    expect("ramp", not failures, failures)
    row_index = int(np.argmin(np.abs(stock.ys - stock.res / 2)))
    row = stock.height[row_index]
    along = (stock.xs > 0) & (stock.xs < 9.5)
    expected = -(stock.xs[along] + math.sqrt(0.25 - stock.ys[row_index] ** 2)) / 10
    expect("ramp", np.max(np.abs(row[along] - expected)) <= 1e-9,
           "the ramp's floor is off by %.4f" % np.max(np.abs(row[along] - expected)))

    # A helix of radius 1 down 0.3 mm in three half turns, then a flat circle:
    # an annulus 0.5 to 1.5 mm at -0.3, the centre standing (a 1 mm cutter).
    text = header + ("G0 X1 Y0\nG1 Z0 F100\nG3 X-1 Y0 I-1 J0 Z-0.1\nG3 X1 Y0 I1 J0 Z-0.2\n"
                     "G3 X-1 Y0 I-1 J0 Z-0.3\nG3 X1 Y0 I1 J0\nG3 X-1 Y0 I-1 J0\nG0 Z1\nM2\n")
    stock, failures = mill_text(text, (-2, -2, 2, 2), 0.5)
    expect("helix", not failures, failures)
    x, y = np.meshgrid(stock.xs, stock.ys)
    rho = np.hypot(x, y)
    ring = (rho > 0.5 + stock.res) & (rho < 1.5 - stock.res)
    expect("helix", np.all(np.abs(stock.height[ring] + 0.3) < 1e-9), "the helix's floor is not flat")
    expect("helix", np.all(stock.height[rho < 0.5 - stock.res] == 0), "the centre is cut")

    # A rapid into stock is reported.
    stock, failures = mill_text(header + "G0 X0 Y0\nG0 Z-0.1\nG0 X1\nG0 Z1\nM2\n", (-1, -1, 2, 1), 0.5)
    expect("rapid", any("a rapid" in f for f in failures), "a rapid below the top face went unseen")

    for problem in problems:
        print("selftest: " + problem)
    if not problems:
        print("cut_sim: the hand-made programs mill as expected")
    return 1 if problems else 0


def main(arguments):
    if arguments == ["--selftest"]:
        return selftest()
    failures = []
    for case in arguments:
        failures += check_case(case)
    for failure in failures[:40]:
        print(failure)
    if not failures:
        print("cut_sim: %d programs mill their designs" % len(arguments))
    return 1 if failures or not arguments else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
