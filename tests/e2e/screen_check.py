"""Grabs the X display, cuts out the program's window and checks what the
window shows: its size is the 640 x 480 screen times a whole factor, every
factor x factor block is one colour (nearest-neighbour scaling), at most 16
colours are used, and both halves of the screen (the preview on the left, the
parameter panel on the right) hold something that is not black.

Usage: screen_check.py OUTPUT.png X Y WIDTH HEIGHT [FACTOR]
Writes the window as OUTPUT.png; prints what it found; exits 0 when every
check passes, 2 when the window is still black in one half (the caller may
retry), 1 on any other failure.
"""

import sys

from PIL import Image, ImageChops, ImageGrab

SCREEN_WIDTH = 640
SCREEN_HEIGHT = 480


def main():
    if len(sys.argv) not in (6, 7):
        sys.exit("usage: screen_check.py OUTPUT.png X Y WIDTH HEIGHT [FACTOR]")
    output = sys.argv[1]
    x, y, width, height = (int(v) for v in sys.argv[2:6])
    expected_factor = int(sys.argv[6]) if len(sys.argv) == 7 else None

    picture = ImageGrab.grab(xdisplay="").convert("RGB")
    window = picture.crop((x, y, x + width, y + height))
    window.save(output)

    if width % SCREEN_WIDTH or height % SCREEN_HEIGHT or width // SCREEN_WIDTH != height // SCREEN_HEIGHT:
        print(f"window is {width} x {height}: not a whole multiple of {SCREEN_WIDTH} x {SCREEN_HEIGHT}")
        return 1
    factor = width // SCREEN_WIDTH
    if expected_factor is not None and factor != expected_factor:
        print(f"scale factor {factor}, expected {expected_factor}")
        return 1

    # Every screen pixel must cover a whole block: shrinking by the factor and
    # growing back must give the same picture.
    screen = window.resize((SCREEN_WIDTH, SCREEN_HEIGHT), Image.NEAREST)
    regrown = screen.resize((width, height), Image.NEAREST)
    uneven = ImageChops.difference(window, regrown).getbbox()
    if uneven is not None:
        print(f"the screen pixels are not whole {factor} x {factor} blocks (first difference in {uneven})")
        return 1

    colours = screen.getcolors(maxcolors=SCREEN_WIDTH * SCREEN_HEIGHT)
    half = SCREEN_WIDTH // 2
    lit = [
        screen.crop((0, 0, half, SCREEN_HEIGHT)).getbbox() is not None,
        screen.crop((half, 0, SCREEN_WIDTH, SCREEN_HEIGHT)).getbbox() is not None,
    ]
    colours = len(colours)
    print(f"factor {factor}, {colours} colours, something shown left: {lit[0]}, right: {lit[1]}")
    if colours > 16:
        print("more than 16 colours: the picture was smoothed or is not the console's")
        return 1
    if not (lit[0] and lit[1]):
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
