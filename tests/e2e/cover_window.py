"""Covers an X window with a window of its own and uncovers it again, as
another program's window passing over it does. Without a window manager or a
compositor the covered part of the window's picture is lost; only the
window's own repaint, when the server tells it of the exposure, brings the
picture back.

Usage: cover_window.py WINDOW_ID [PROOF.png]   (decimal or 0x hex; uses $DISPLAY)
Maps a plain window of one colour (the VGA palette's blue) over the whole of
WINDOW_ID, waits until the server has painted it, checks on a grab of the
display that it shows there (saved as PROOF.png when given), then destroys
it. Exits 1 when the cover does not show. Talks to libX11 through ctypes
(x11_client.py) and grabs the display with Pillow.
"""

import ctypes
import sys
import time

from PIL import ImageGrab

from x11_client import EXPOSE, EXPOSURE_MASK, XEvent, load_xlib, open_display

COVER_RGB = (0, 0, 170)
COVER_PIXEL = 0x0000AA  # on the 24-bit TrueColor screen of the tests' Xvfb
WAIT_SECONDS = 5


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: cover_window.py WINDOW_ID [PROOF.png]")
    window = int(sys.argv[1], 0)
    proof = sys.argv[2] if len(sys.argv) == 3 else None

    xlib = load_xlib()
    display = open_display(xlib, "cover_window.py")
    root = xlib.XDefaultRootWindow(display)
    ignored_window = ctypes.c_ulong()
    ignored = ctypes.c_int()
    width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    if not xlib.XGetGeometry(display, window, ctypes.byref(ignored_window), ctypes.byref(ignored),
                             ctypes.byref(ignored), ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                             ctypes.byref(depth)):
        sys.exit("cover_window.py: no such window")
    x, y = ctypes.c_int(), ctypes.c_int()
    xlib.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                               ctypes.byref(ignored_window))

    cover = xlib.XCreateSimpleWindow(display, root, x.value, y.value, width.value, height.value, 0, 0, COVER_PIXEL)
    xlib.XSelectInput(display, cover, EXPOSURE_MASK)
    xlib.XMapRaised(display, cover)
    xlib.XSync(display, 0)
    # The server paints the cover's background before it tells of its exposure.
    deadline = time.monotonic() + WAIT_SECONDS
    exposed = False
    event = XEvent()
    while not exposed and time.monotonic() < deadline:
        if xlib.XPending(display) == 0:
            time.sleep(0.01)
            continue
        xlib.XNextEvent(display, ctypes.byref(event))
        exposed = event.type == EXPOSE and event.xexpose.window == cover
    covered = None
    if exposed:
        xlib.XSync(display, 0)
        picture = ImageGrab.grab(xdisplay="").convert("RGB")
        covered = picture.crop((x.value, y.value, x.value + width.value, y.value + height.value))
        if proof:
            covered.save(proof)
    xlib.XDestroyWindow(display, cover)
    xlib.XSync(display, 0)
    xlib.XCloseDisplay(display)

    if not exposed:
        sys.exit("cover_window.py: the cover was not shown within %d s" % WAIT_SECONDS)
    colours = covered.getcolors(1)
    if colours is None or colours[0][1] != COVER_RGB:
        sys.exit("cover_window.py: the cover does not show over the window")


if __name__ == "__main__":
    main()
