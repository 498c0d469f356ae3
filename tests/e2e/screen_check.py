"""Grabs the program's window from the X display and checks what it shows.

Usage: screen_check.py OUTPUT.png X Y WIDTH HEIGHT [CHECK ...]

Writes the window as OUTPUT.png and the 640 x 480 screen inside it as
OUTPUT-screen.png. Always checked: the window is the screen times a whole
factor, every factor x factor block is one colour (nearest-neighbour scaling)
and every colour is one of the 16 of the VGA palette. Then each CHECK:

  text=ROW,COLUMN,COLOUR,TEXT  the cells from ROW, COLUMN on show TEXT in colour
                               COLOUR (0-15) on black, pixel for pixel in the
                               Unifont glyphs the program is built from
  selected=N                   parameter N (0-10) is shown in yellow, every
                               other parameter row in light grey
  letterbox=FACTOR             the window may have any size: the screen, times
                               FACTOR, sits in its middle on black bars (this
                               check comes first and the others read that screen)
  tile=UPPER,LOWER             the preview shows the standing tile of the
                               factory size: dark grey from (68, 60) to
                               (228, 380), with white passes only inside it,
                               a white separator across its middle, and UPPER
                               and LOWER white pips above and below it

Exit status: 0 when every check passes; 2 when a check fails (the screen may
still be on its way: the caller may grab again); 1 when the window itself is
wrong or the arguments are. The font file is $DOMINO_UNIFONT_HEX, else
/usr/share/unifont/unifont.hex.
"""

import os
import sys

from PIL import Image, ImageChops, ImageGrab

SCREEN_WIDTH = 640
SCREEN_HEIGHT = 480
CELL_WIDTH = 8
CELL_HEIGHT = 16

VGA = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170),
    (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]
BLACK, RED, LIGHT_GREY, DARK_GREY, YELLOW, WHITE = VGA[0], VGA[4], VGA[7], VGA[8], VGA[14], VGA[15]

PARAM_COUNT = 11
PANEL_FIRST_COLUMN = 40
PANEL_LAST_COLUMN = 77

# The standing tile at the factory size, in screen pixels, both ends included.
TILE_LEFT, TILE_TOP, TILE_RIGHT, TILE_BOTTOM = 68, 60, 228, 380
PREVIEW_RIGHT = 38 * CELL_WIDTH  # the preview area is text columns 1 to 38
PREVIEW_BOTTOM = 28 * CELL_HEIGHT


class CheckFailed(Exception):
    pass


def load_glyphs(code_points):
    """The 16 row bytes of each wanted code point's narrow Unifont glyph."""
    path = os.environ.get("DOMINO_UNIFONT_HEX", "/usr/share/unifont/unifont.hex")
    wanted = {f"{c:04X}" for c in code_points}
    glyphs = {}
    with open(path, encoding="ascii") as font:
        for line in font:
            code, _, bits = line.strip().partition(":")
            if code in wanted and len(bits) == 32:
                glyphs[int(code, 16)] = bytes.fromhex(bits)
    missing = [f"U+{c:04X}" for c in code_points if c not in glyphs]
    if missing:
        raise CheckFailed(f"the font has no narrow glyph for {', '.join(missing)}")
    return glyphs


def check_text(screen, argument):
    try:
        row, column, colour, text = argument.split(",", 3)
        row, column, colour = int(row), int(column), int(colour)
    except ValueError:
        raise SystemExit(f"bad text check '{argument}': want ROW,COLUMN,COLOUR,TEXT")
    glyphs = load_glyphs({ord(c) for c in text})
    pixels = screen.load()
    ink = VGA[colour]
    shown = []
    wrong = None
    for i, character in enumerate(text):
        left = (column - 1 + i) * CELL_WIDTH
        top = (row - 1) * CELL_HEIGHT
        glyph = glyphs[ord(character)]
        matches = True
        for line in range(CELL_HEIGHT):
            for bit in range(CELL_WIDTH):
                expected = ink if glyph[line] & (0x80 >> bit) else BLACK
                if pixels[left + bit, top + line] != expected:
                    matches = False
        shown.append(character if matches else "?")
        if not matches and wrong is None:
            wrong = column + i
    if wrong is not None:
        raise CheckFailed(f"row {row}: expected '{text}' in colour {colour} from column {column}, "
                          f"cells match as '{''.join(shown)}' (first wrong cell in column {wrong})")


def panel_row_colours(screen, text_row):
    top = (text_row - 1) * CELL_HEIGHT
    left = (PANEL_FIRST_COLUMN - 1) * CELL_WIDTH
    right = PANEL_LAST_COLUMN * CELL_WIDTH
    band = screen.crop((left, top, right, top + CELL_HEIGHT))
    return {colour for _, colour in band.getcolors(maxcolors=256) if colour != BLACK}


def check_selected(screen, argument):
    selected = int(argument)
    problems = []
    for i in range(PARAM_COUNT):
        wanted = {YELLOW} if i == selected else {LIGHT_GREY}
        got = panel_row_colours(screen, i + 2)
        if got != wanted:
            problems.append(f"parameter {i}: colours {sorted(got)}, expected {sorted(wanted)}")
    if problems:
        raise CheckFailed(f"selection {selected}: " + "; ".join(problems))


def white_components(pixels, left, top, right, bottom):
    """The 4-connected groups of white pixels in the box, each as its pixel count."""
    seen = set()
    sizes = []
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if (x, y) in seen or pixels[x, y] != WHITE:
                continue
            stack = [(x, y)]
            seen.add((x, y))
            size = 0
            while stack:
                cx, cy = stack.pop()
                size += 1
                for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                    if (left <= nx <= right and top <= ny <= bottom and (nx, ny) not in seen
                            and pixels[nx, ny] == WHITE):
                        seen.add((nx, ny))
                        stack.append((nx, ny))
            sizes.append(size)
    return sizes


def check_tile(screen, argument):
    upper, lower = (int(v) for v in argument.split(","))
    pixels = screen.load()
    problems = []
    for y in range(PREVIEW_BOTTOM):
        for x in range(PREVIEW_RIGHT):
            colour = pixels[x, y]
            inside = TILE_LEFT <= x <= TILE_RIGHT and TILE_TOP <= y <= TILE_BOTTOM
            if inside and colour not in (DARK_GREY, WHITE):
                problems.append(f"pixel ({x}, {y}) of the tile is {colour}")
            elif not inside and colour in (DARK_GREY, WHITE):
                problems.append(f"pixel ({x}, {y}) outside the tile is {colour}")
            if len(problems) >= 5:
                raise CheckFailed("; ".join(problems))
    if problems:
        raise CheckFailed("; ".join(problems))
    for corner in ((TILE_LEFT, TILE_TOP), (TILE_RIGHT, TILE_TOP), (TILE_LEFT, TILE_BOTTOM),
                   (TILE_RIGHT, TILE_BOTTOM)):
        if pixels[corner] != DARK_GREY:
            raise CheckFailed(f"tile corner {corner} is {pixels[corner]}, not dark grey")

    # The separator: the widest white run of a row near the middle.
    middle = (TILE_TOP + TILE_BOTTOM) // 2
    widest = 0
    separator_rows = []
    for y in range(middle - 12, middle + 13):
        run = best = 0
        for x in range(TILE_LEFT, TILE_RIGHT + 1):
            run = run + 1 if pixels[x, y] == WHITE else 0
            best = max(best, run)
        widest = max(widest, best)
        if best >= 40:
            separator_rows.append(y)
    if not separator_rows:
        raise CheckFailed(f"no white separator across the middle of the tile (widest run {widest})")
    above = white_components(pixels, TILE_LEFT, TILE_TOP, TILE_RIGHT, min(separator_rows) - 1)
    below = white_components(pixels, TILE_LEFT, max(separator_rows) + 1, TILE_RIGHT, TILE_BOTTOM)
    if len(above) != upper or len(below) != lower:
        raise CheckFailed(f"white pips: {len(above)} above the separator and {len(below)} below, "
                          f"expected {upper} and {lower}")


CHECKS = {"text": check_text, "selected": check_selected, "tile": check_tile}


def main():
    if len(sys.argv) < 6:
        raise SystemExit("usage: screen_check.py OUTPUT.png X Y WIDTH HEIGHT [CHECK ...]")
    output = sys.argv[1]
    x, y, width, height = (int(v) for v in sys.argv[2:6])
    checks = []
    letterbox_factor = None
    for argument in sys.argv[6:]:
        name, _, value = argument.partition("=")
        if name == "letterbox":
            letterbox_factor = int(value)
            continue
        if name not in CHECKS:
            raise SystemExit(f"unknown check '{argument}'")
        checks.append((CHECKS[name], value))

    picture = ImageGrab.grab(xdisplay="").convert("RGB")
    window = picture.crop((x, y, x + width, y + height))
    window.save(output)

    if letterbox_factor is not None:
        inner_width, inner_height = SCREEN_WIDTH * letterbox_factor, SCREEN_HEIGHT * letterbox_factor
        left, top = (width - inner_width) // 2, (height - inner_height) // 2
        if left < 0 or top < 0:
            print(f"window is {width} x {height}: too small for the factor {letterbox_factor}")
            return 2
        bars = Image.new("RGB", (width, height), BLACK)
        inner = window.crop((left, top, left + inner_width, top + inner_height))
        bars.paste(inner, (left, top))
        stray = ImageChops.difference(window, bars).getbbox()
        if stray is not None:
            print(f"the screen is not {inner_width} x {inner_height} in the middle of the window on black "
                  f"(something else within {stray})")
            return 2
        window, width, height = inner, inner_width, inner_height

    if width % SCREEN_WIDTH or height % SCREEN_HEIGHT or width // SCREEN_WIDTH != height // SCREEN_HEIGHT:
        print(f"window is {width} x {height}: not a whole multiple of {SCREEN_WIDTH} x {SCREEN_HEIGHT}")
        return 1
    factor = width // SCREEN_WIDTH
    # Every screen pixel must cover a whole block: shrinking by the factor and
    # growing back must give the same picture.
    screen = window.resize((SCREEN_WIDTH, SCREEN_HEIGHT), Image.NEAREST)
    screen.save(output[:-4] + "-screen.png" if output.endswith(".png") else output + "-screen.png")
    regrown = screen.resize((width, height), Image.NEAREST)
    uneven = ImageChops.difference(window, regrown).getbbox()
    if uneven is not None:
        print(f"the screen pixels are not whole {factor} x {factor} blocks (first difference in {uneven})")
        return 1
    foreign = [colour for _, colour in screen.getcolors(maxcolors=SCREEN_WIDTH * SCREEN_HEIGHT)
               if colour not in VGA]
    if foreign:
        print(f"colours outside the VGA palette: {foreign[:5]}: the picture was smoothed or is not the console's")
        return 1

    failures = []
    for check, value in checks:
        try:
            check(screen, value)
        except CheckFailed as failure:
            failures.append(str(failure))
    for failure in failures:
        print(failure)
    return 2 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
