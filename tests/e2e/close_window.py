"""Asks an X window to close, as a window manager's close button does: sends it
the WM_DELETE_WINDOW client message of the WM_PROTOCOLS protocol. (Destroying
the window or killing its client, which xdotool offers, is no close request.)

Usage: close_window.py WINDOW_ID   (decimal or 0x hex; uses $DISPLAY)
Talks to libX11 through ctypes (x11_client.py).
"""

import ctypes
import sys

from x11_client import NO_EVENT_MASK, client_message, load_xlib, open_display


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: close_window.py WINDOW_ID")
    window = int(sys.argv[1], 0)

    xlib = load_xlib()
    display = open_display(xlib, "close_window.py")
    protocols = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    delete_window = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)

    event = client_message(window, protocols, delete_window, 0)  # at CurrentTime
    if xlib.XSendEvent(display, window, 0, NO_EVENT_MASK, ctypes.byref(event)) == 0:
        sys.exit("close_window.py: the X server refused the message")
    xlib.XSync(display, 0)
    xlib.XCloseDisplay(display)


if __name__ == "__main__":
    main()
