#!/usr/bin/python3
"""Reads the G-code programs of the export tests with two interpreters we did
not write and checks what they would mill against the bitmap files.

LinuxCNC's standalone interpreter rs274 runs each program and reports its
canonical moves; cncjs's gcode-toolpath (tests/export/gcode-reader) reads it
as a second, independent reader, and both must give the same segments to
0.0005 mm: straight moves, and arcs (G2, G3, helices too) with the same
centre and turn. The moves rs274 reports are then followed centre line by centre
line at one head diameter a pixel over the pictures of CASE_1.bmp (one-bit)
and CASE_8.bmp (elements), read with Pillow:

- every white pixel is milled to its element's depth and no pixel deeper,
  and no pixel that is not white is ever touched below the top face;
- no move takes more than the step-down of fresh material at a pixel, and
  each white pixel is cut once in every layer;
- below the top face every move runs along X, along Y or along Z, and stays
  on pixels of the element it went down into; between elements the head
  rises to the safe Z, inside an element to the retract height the case
  gives, never to another;
- no rapid moves sideways at or below the top face, and none goes down
  into the stock; every feed has its rate, descents the plunge feed;
- the spindle starts (and the dwell passes) before the first cut, unless the
  program runs without one; the program ends over its last cut at safe Z;
- the figures of the comment block (rapid travel, cutting time) are those of
  the moves;
- the template's program makes no arc.

A program for GRBL (.nc) is read by rs274 as it is: every word it uses means
the same to LinuxCNC, and M30 ends a program there too. Both dialects are
linted for their words and codes and GRBL's line rules.

Any other program a test writes (the tile and the set as the window and the
command line write them) is read back as it is:

Usage: gcode_check.py --read PROGRAM...   each PROGRAM is linted for its
dialect (by its ending), read by rs274 without an error and by gcode-toolpath
with the same segments, its rapids kept above the stock and its figures those
of its moves (an arc's cutting time by its length).

Usage: gcode_check.py CASE...   each CASE names CASE.nc or CASE.ngc,
CASE_1.bmp, CASE_8.bmp and CASE.txt, whose lines are "key value":
head, origin (lower-left|centre), pip_depth, separator_depth, step_down,
feed, plunge, spindle, dwell, safe_z, retract, separator (the separator's
element number, 0 for none), layers_pip, layers_separator.
Exit status 0 when every program passes, 1 otherwise.
"""

import math
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
READER = os.path.join(HERE, "gcode-reader", "read.js")
TOLERANCE = 0.0005  # mm between the two readers
EPS = 1e-6  # mm, for comparisons of the printed four decimals

GRBL_CODES = {"G0", "G1", "G2", "G3", "G4", "G17", "G21", "G54", "G90", "G94", "M3", "M5", "M30"}
LINUXCNC_CODES = {"G0", "G1", "G2", "G3", "G4", "G17", "G21", "G54", "G90", "G94", "G40", "G49", "G80", "M3", "M5",
                  "M2"}
VALUE_WORDS = {"X", "Y", "Z", "I", "J", "F", "S", "P"}


class Checker:
    def __init__(self, case):
        self.case = case
        self.failures = []

    def fail(self, text):
        if len(self.failures) < 30:
            self.failures.append("%s: %s" % (self.case, text))
        elif len(self.failures) == 30:
            self.failures.append("%s: ... more" % self.case)


def read_case(case):
    values = {}
    with open(case + ".txt") as f:
        for line in f:
            key, _, value = line.strip().partition(" ")
            values[key] = value
    return values


def program_of(case):
    for suffix in (".nc", ".ngc"):
        if os.path.exists(case + suffix):
            return case + suffix
    raise SystemExit("%s: no program" % case)


# --- The text ---------------------------------------------------------------------------


def lint(path, checker):
    """The words and codes of the dialect, and GRBL's rules for every line."""
    data = open(path, "rb").read()
    linuxcnc = path.endswith(".ngc")
    codes = LINUXCNC_CODES if linuxcnc else GRBL_CODES
    if any(b > 127 for b in data):
        checker.fail("a byte beyond ASCII")
    if b"\r" in data:
        checker.fail("a carriage return: the lines must end in LF alone")
    if not data.endswith(b"\n"):
        checker.fail("the last line has no line feed")
    for symbol in (b"%", b"*"):
        if symbol in data:
            checker.fail("the program holds %r" % symbol.decode())
    text = data.decode("ascii", "replace")
    code_lines = []
    for number, line in enumerate(text.split("\n")[:-1], 1):
        if line.count("(") != line.count(")") or re.search(r"\([^)]*\(", line):
            checker.fail("line %d: parentheses that do not pair: %r" % (number, line))
        code = re.sub(r"\([^)]*\)", "", line).replace(" ", "").replace("\t", "")
        if ";" in code:
            checker.fail("line %d: a ';' comment" % number)
        if len(code) > 79:
            checker.fail("line %d: %d characters without spaces and comments" % (number, len(code)))
        if not code:
            continue
        words = re.findall(r"([A-Z])([-+]?[0-9]*\.?[0-9]*)", code)
        if "".join(letter + value for letter, value in words) != code:
            checker.fail("line %d: not made of words: %r" % (number, line))
            continue
        commands = []
        for letter, value in words:
            if letter in "GM":
                name = letter + value
                if name not in codes:
                    checker.fail("line %d: %s is not among the dialect's codes" % (number, name))
                commands.append(name)
            elif letter in VALUE_WORDS:
                if not re.fullmatch(r"-?[0-9]+(\.[0-9]{1,4})?", value):
                    checker.fail("line %d: the number %r of %s" % (number, value, letter))
            else:
                checker.fail("line %d: the word %s" % (number, letter))
        if len(commands) != 1:
            checker.fail("line %d: %d commands, one a line is written" % (number, len(commands)))
        code_lines.append(code)
    return code_lines


def check_frame(code_lines, values, linuxcnc, checker):
    safe = "G0Z" + number_text(values["safe_z"])
    head = ["G21", "G90", "G17", "G94", "G54"] + (["G40", "G49", "G80"] if linuxcnc else []) + [safe]
    spindle = float(values["spindle"]) > 0
    if spindle:
        head.append("M3S" + number_text(values["spindle"]))
        if float(values["dwell"]) > 0:
            head.append("G4P" + number_text(values["dwell"]))
    if code_lines[: len(head)] != head:
        checker.fail("the program starts %s, expected %s" % (code_lines[: len(head)], head))
    tail = [safe] + (["M5"] if spindle else []) + (["M2"] if linuxcnc else ["M30"])
    if code_lines[-len(tail):] != tail:
        checker.fail("the program ends %s, expected %s" % (code_lines[-len(tail):], tail))


def number_text(value):
    text = "%.4f" % float(value)
    return text.rstrip("0").rstrip(".")


# --- The two readers ----------------------------------------------------------------------


def run_rs274(path, checker):
    """The canonical calls of LinuxCNC's interpreter, in order."""
    # rs274 keeps its tool table in $HOME/.tool.mmap, truncated and mapped at
    # every start: two runs that share it crash each other (SIGBUS), so
    # each gets a home of its own.
    with tempfile.TemporaryDirectory() as home:
        environment = dict(os.environ, HOME=home)
        result = subprocess.run(["rs274", "-g", path], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                env=environment)
    if result.returncode != 0:
        checker.fail("rs274 ended with status %d: %s" % (result.returncode, result.stderr.strip()))
    for line in result.stderr.splitlines():
        if line.strip() and line.strip() != "executing":
            checker.fail("rs274 reports: %s" % line.strip())
    calls = []
    for line in result.stdout.splitlines():
        match = re.match(r"\s*\d+\s+N\.+\s+([A-Z_]+)\((.*)\)\s*$", line)
        if match:
            calls.append((match.group(1), match.group(2)))
    return calls


def rs274_segments(calls):
    """(rapid, start, end, feed, arc) for each move, from X0 Y0 Z0; arc is
    None for a straight move, else (centre x, centre y, turn): turn 1
    counter-clockwise (G3), -1 clockwise (G2)."""
    segments = []
    position = (0.0, 0.0, 0.0)
    feed = 0.0
    for name, arguments in calls:
        if name == "SET_FEED_RATE":
            feed = float(arguments)
        elif name in ("STRAIGHT_TRAVERSE", "STRAIGHT_FEED"):
            end = tuple(float(v) for v in arguments.split(",")[:3])
            segments.append((name == "STRAIGHT_TRAVERSE", position, end, feed, None))
            position = end
        elif name == "ARC_FEED":
            # In the XY plane: the end's X and Y, the centre, the turn, the end's Z.
            values = [float(v) for v in arguments.split(",")[:6]]
            end = (values[0], values[1], values[5])
            segments.append((False, position, end, feed, (values[2], values[3], int(values[4]))))
            position = end
    return segments


def arc_length(start, end, arc):
    """The length of an arc as the figures count it: its turn about the
    centre (a whole one where it ends on the start's ray) at the mean of its
    radii, with its rise for a helix."""
    cx, cy, turn = arc
    ax, ay = start[0] - cx, start[1] - cy
    bx, by = end[0] - cx, end[1] - cy
    angle = math.atan2(ax * by - ay * bx, ax * bx + ay * by) % (2 * math.pi)
    if turn < 0:
        angle = 2 * math.pi - angle
    elif angle == 0:
        angle = 2 * math.pi
    across = angle * (math.hypot(ax, ay) + math.hypot(bx, by)) / 2
    return math.hypot(across, end[2] - start[2])


def length_of(segment):
    rapid, start, end, _, arc = segment
    return math.dist(start, end) if arc is None else arc_length(start, end, arc)


def reader_segments(path, checker):
    result = subprocess.run(["node", READER, path], capture_output=True, text=True)
    if result.returncode != 0:
        checker.fail("gcode-toolpath: %s" % result.stderr.strip())
        return []
    segments = []
    for line in result.stdout.splitlines():
        fields = line.split()
        numbers = [float(v) for v in fields[1:]]
        arc = None
        if fields[0] in ("G2", "G3"):
            arc = (numbers[6], numbers[7], 1 if fields[0] == "G3" else -1)
        segments.append((fields[0] == "G0", tuple(numbers[:3]), tuple(numbers[3:6]), arc))
    return segments


def compare_readers(ours, theirs, checker):
    if len(ours) != len(theirs):
        checker.fail("rs274 gives %d segments, gcode-toolpath %d" % (len(ours), len(theirs)))
    for index, (a, b) in enumerate(zip(ours, theirs)):
        same = a[0] == b[0] and all(abs(p - q) <= TOLERANCE for p, q in zip(a[1] + a[2], b[1] + b[2]))
        same = same and (a[4] is None) == (b[3] is None)
        if same and a[4] is not None:
            same = a[4][2] == b[3][2] and all(abs(p - q) <= TOLERANCE for p, q in zip(a[4][:2], b[3][:2]))
        if not same:
            checker.fail("segment %d: rs274 %s, gcode-toolpath %s" % (index, a[:3] + a[4:], b))
            return


# --- What the moves mill -------------------------------------------------------------------


class Picture:
    """The one-bit file's white pixels and the element file's numbers, column
    i from the left and row j from the bottom edge, as the program's X and Y."""

    def __init__(self, case):
        one_bit = Image.open(case + "_1.bmp")
        elements = Image.open(case + "_8.bmp")
        self.width, self.height = one_bit.size
        assert elements.size == one_bit.size
        bits = one_bit.convert("1").load() if one_bit.mode != "P" else one_bit.load()
        numbers = elements.load()
        self.white = set()
        self.element = {}
        for row in range(self.height):
            for column in range(self.width):
                j = self.height - 1 - row
                if bits[column, row]:
                    self.white.add((column, j))
                    self.element[(column, j)] = numbers[column, row]


class Milling:
    def __init__(self, case, values, picture, checker):
        self.values = values
        self.picture = picture
        self.checker = checker
        self.head = float(values["head"])
        self.step = float(values["step_down"])
        self.safe_z = float(values["safe_z"])
        self.retract = float(values["retract"])
        self.separator = int(values["separator"])
        self.depth_of_kind = {"pip": float(values["pip_depth"]), "separator": float(values["separator_depth"])}
        self.layers_of_kind = {"pip": int(values["layers_pip"]), "separator": int(values["layers_separator"])}
        centre = values["origin"] == "centre"
        self.origin_x = picture.width * self.head / 2 if centre else 0.0
        self.origin_y = picture.height * self.head / 2 if centre else 0.0
        self.floor = {}  # the depth cut so far at a pixel (negative Z)
        self.cuts = {}  # moves that took fresh material at a pixel
        self.element = None  # the element the head went down into
        self.risen_to_safe = True
        self.milled_elements = []

    def kind(self, element):
        return "separator" if element == self.separator else "pip"

    def pixel_of(self, x, y):
        """The pixel whose centre is (x, y), or None off the centres."""
        i = (x + self.origin_x) / self.head - 0.5
        j = (y + self.origin_y) / self.head - 0.5
        if abs(i - round(i)) > 1e-3 or abs(j - round(j)) > 1e-3:
            return None
        return (int(round(i)), int(round(j)))

    def touch(self, pixel, z, what):
        """The head at a pixel's centre at height z below the top face."""
        if pixel not in self.picture.white:
            self.checker.fail("%s touches %s below the top face, not a white pixel" % (what, pixel))
            return
        element = self.picture.element[pixel]
        if self.element is None:
            self.element = element
            if self.milled_elements and self.milled_elements[-1] == element and self.risen_to_safe:
                self.checker.fail("element %d lifts to the safe Z between its own cuts, not to the retract height %g"
                                  % (element, self.retract))
            if element in self.milled_elements and self.milled_elements[-1] != element:
                self.checker.fail("element %d is milled again after another" % element)
            if not self.milled_elements or self.milled_elements[-1] != element:
                if not self.risen_to_safe:
                    self.checker.fail("element %d begins without a rise to the safe Z" % element)
                self.milled_elements.append(element)
            self.risen_to_safe = False
        elif element != self.element:
            self.checker.fail("%s crosses from element %d into %d below the top face" % (what, self.element, element))
        depth = self.depth_of_kind[self.kind(element)]
        if z < -depth - EPS:
            self.checker.fail("%s goes %.4f deep at %s, element %d is %.4f deep" % (what, -z, pixel, element, depth))
        before = self.floor.get(pixel, 0.0)
        if z < before - EPS:
            if before - z > self.step + EPS:
                self.checker.fail("%s takes %.4f mm fresh at %s, more than the step-down" % (what, before - z, pixel))
            self.floor[pixel] = z
            self.cuts[pixel] = self.cuts.get(pixel, 0) + 1

    def move(self, rapid, start, end, feed):
        x1, y1, z1 = start
        x2, y2, z2 = end
        if z2 >= self.safe_z - EPS:
            self.risen_to_safe = True
        if rapid:
            sideways = abs(x2 - x1) > EPS or abs(y2 - y1) > EPS
            if sideways and (z1 <= EPS or z2 <= EPS):
                self.checker.fail("a rapid moves sideways at Z %.4f to %.4f" % (z1, z2))
            if z2 < z1 - EPS and z2 <= EPS:
                self.checker.fail("a rapid goes down into the stock, to Z %.4f" % z2)
            rises = z2 > z1 + EPS and z2 > EPS
            if rises and abs(z2 - self.safe_z) > EPS and abs(z2 - self.retract) > EPS:
                self.checker.fail("a rapid up to Z %.4f: neither the retract height %g nor the safe Z"
                                  % (z2, self.retract))
            if z2 > EPS:
                self.element = None
            return
        if z1 > EPS and z2 > EPS:
            self.element = None
            return
        if feed <= 0:
            self.checker.fail("a feed move without a feed rate")
        axes = [abs(x2 - x1) > EPS, abs(y2 - y1) > EPS, abs(z2 - z1) > EPS]
        if sum(axes) != 1:
            self.checker.fail("a move below the top face along more than one axis: %s to %s" % (start, end))
            return
        if axes[2]:
            pixel = self.pixel_of(x1, y1)
            if pixel is None:
                self.checker.fail("a plunge off the pixel centres at %.4f %.4f" % (x1, y1))
                return
            if z2 < z1:
                if abs(feed - float(self.values["plunge"])) > EPS:
                    self.checker.fail("a descent at F%g, the plunge feed is %s" % (feed, self.values["plunge"]))
                if z2 < -EPS:
                    self.touch(pixel, z2, "a plunge")
            elif z2 > EPS:
                self.element = None
            return
        if abs(feed - float(self.values["feed"])) > EPS:
            self.checker.fail("a cut at F%g, the feed is %s" % (feed, self.values["feed"]))
        first = self.pixel_of(x1, y1)
        last = self.pixel_of(x2, y2)
        if first is None or last is None:
            self.checker.fail("a cut off the pixel centres: %s to %s" % (start, end))
            return
        di = (last[0] > first[0]) - (last[0] < first[0])
        dj = (last[1] > first[1]) - (last[1] < first[1])
        pixel = first
        while True:
            self.touch(pixel, z1, "a cut")
            if pixel == last:
                break
            pixel = (pixel[0] + di, pixel[1] + dj)

    def finish(self):
        for pixel in self.picture.white:
            element = self.picture.element[pixel]
            kind = self.kind(element)
            depth = self.depth_of_kind[kind]
            floor = self.floor.get(pixel, 0.0)
            if abs(floor + depth) > 1e-4:
                self.checker.fail("pixel %s of element %d is %.4f deep, not %.4f" % (pixel, element, -floor, depth))
                return
            if self.cuts.get(pixel, 0) != self.layers_of_kind[kind]:
                self.checker.fail("pixel %s of element %d is cut %d times in %d layers"
                                  % (pixel, element, self.cuts.get(pixel, 0), self.layers_of_kind[kind]))
                return


def check_spindle(calls, values, checker):
    names = [name for name, _ in calls]
    first_feed = names.index("STRAIGHT_FEED") if "STRAIGHT_FEED" in names else len(names)
    before = names[:first_feed]
    if float(values["spindle"]) > 0:
        speeds = [float(a.split(",")[-1]) for n, a in calls[:first_feed] if n == "SET_SPINDLE_SPEED"]
        if "START_SPINDLE_CLOCKWISE" not in before or not speeds or abs(speeds[-1] - float(values["spindle"])) > EPS:
            checker.fail("the spindle does not start at %s rpm before the first cut" % values["spindle"])
            return
        elif float(values["dwell"]) > 0:
            start = before.index("START_SPINDLE_CLOCKWISE")
            dwells = [float(a) for n, a in calls[start:first_feed] if n == "DWELL"]
            if dwells != [float(values["dwell"])]:
                checker.fail("no dwell of %s s between the spindle's start and the first cut" % values["dwell"])
        if "STOP_SPINDLE_TURNING" not in names[names.index("START_SPINDLE_CLOCKWISE"):]:
            checker.fail("the spindle is not stopped at the end")
    elif "START_SPINDLE_CLOCKWISE" in names or "DWELL" in names:
        checker.fail("a spindle start or a dwell in a program without a spindle")


def check_figures(path, segments, checker):
    text = open(path).read()
    rapid = re.search(r"\(rapid travel ([0-9.]+) mm", text)
    timing = re.search(r"\(estimated cutting time (?:(\d+) h )?(?:(\d+) min )?(\d+) s, rapids not counted\)", text)
    if not rapid or not timing:
        checker.fail("the comment block gives no rapid travel or cutting time")
        return
    rapid_mm = sum(length_of(s) for s in segments if s[0])
    minutes = sum(length_of(s) / s[3] for s in segments if not s[0] and s[3] > 0)
    if abs(rapid_mm - float(rapid.group(1))) > 0.051:
        checker.fail("the rapid travel is %.2f mm, the comment says %s" % (rapid_mm, rapid.group(1)))
    seconds = sum(int(g or 0) * f for g, f in zip(timing.groups(), (3600, 60, 1)))
    if abs(minutes * 60 - seconds) > 0.51:
        checker.fail("the cutting time is %.1f s, the comment says %d s" % (minutes * 60, seconds))


def check(case):
    checker = Checker(case)
    values = read_case(case)
    path = program_of(case)
    code_lines = lint(path, checker)
    if code_lines:
        check_frame(code_lines, values, path.endswith(".ngc"), checker)
    calls = run_rs274(path, checker)
    segments = rs274_segments(calls)
    compare_readers(segments, reader_segments(path, checker), checker)
    check_spindle(calls, values, checker)
    check_figures(path, segments, checker)
    milling = Milling(case, values, Picture(case), checker)
    for rapid, start, end, feed, arc in segments:
        if arc is not None:
            checker.fail("an arc to %s: the template's program makes none" % (end,))
            continue
        milling.move(rapid, start, end, feed)
    milling.finish()
    if segments:
        last_cut = [s for s in segments if not s[0]]
        final = segments[-1][2]
        if abs(final[2] - float(values["safe_z"])) > EPS:
            checker.fail("the program ends at Z %.4f, not the safe Z" % final[2])
        if last_cut and (abs(final[0] - last_cut[-1][2][0]) > EPS or abs(final[1] - last_cut[-1][2][1]) > EPS):
            checker.fail("the program does not end over its last cut")
    return checker.failures


def read_back(path):
    """What holds for any program, whatever tile it mills."""
    checker = Checker(path)
    lint(path, checker)
    calls = run_rs274(path, checker)
    segments = rs274_segments(calls)
    if not segments:
        checker.fail("rs274 reports no move")
    compare_readers(segments, reader_segments(path, checker), checker)
    check_figures(path, segments, checker)
    for rapid, (x1, y1, z1), (x2, y2, z2), _, _ in segments:
        if not rapid:
            continue
        if (abs(x2 - x1) > EPS or abs(y2 - y1) > EPS) and (z1 <= EPS or z2 <= EPS):
            checker.fail("a rapid moves sideways at Z %.4f to %.4f" % (z1, z2))
        if z2 < z1 - EPS and z2 <= EPS:
            checker.fail("a rapid goes down into the stock, to Z %.4f" % z2)
    return checker.failures


def main(arguments):
    reading = arguments[:1] == ["--read"]
    names = arguments[1:] if reading else arguments
    failures = []
    for name in names:
        failures += read_back(name) if reading else check(name)
    for failure in failures:
        print(failure)
    if not failures:
        print("gcode_check: %d programs pass" % len(names))
    return 1 if failures or not names else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
