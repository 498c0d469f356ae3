"""Measures how fast an X window answers, as a window manager checks whether
a program hangs: sends the window _NET_WM_PING client messages for a while
and waits for each answer on the root window.

Usage: ping_window.py WINDOW_ID SECONDS LIMIT_MS   (uses $DISPLAY)
Prints the number of pings and the slowest answer in ms; exits 1 when an
answer took longer than LIMIT_MS or never came. Needs no window manager
(the answer goes to whoever listens on the root window). Talks to libX11
through ctypes (x11_client.py).
"""

import ctypes
import sys
import time

from x11_client import (CLIENT_MESSAGE, NO_EVENT_MASK, SUBSTRUCTURE_NOTIFY_MASK, XEvent, client_message,
                        load_xlib, open_display)


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: ping_window.py WINDOW_ID SECONDS LIMIT_MS")
    window = int(sys.argv[1], 0)
    seconds = float(sys.argv[2])
    limit_ms = float(sys.argv[3])

    xlib = load_xlib()
    display = open_display(xlib, "ping_window.py")
    root = xlib.XDefaultRootWindow(display)
    protocols = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
    ping = xlib.XInternAtom(display, b"_NET_WM_PING", 0)
    xlib.XSelectInput(display, root, SUBSTRUCTURE_NOTIFY_MASK)

    slowest = 0.0
    count = 0
    stamp = 1000
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        stamp += 1
        event = client_message(window, protocols, ping, stamp, window)
        sent = time.monotonic()
        xlib.XSendEvent(display, window, 0, NO_EVENT_MASK, ctypes.byref(event))
        xlib.XFlush(display)
        answered = False
        while not answered:
            waited_ms = (time.monotonic() - sent) * 1000
            if waited_ms > max(limit_ms * 20, 2000):
                print(f"ping {count + 1}: no answer within {waited_ms:.0f} ms")
                sys.exit(1)
            while xlib.XPending(display) > 0:
                reply = XEvent()
                xlib.XNextEvent(display, ctypes.byref(reply))
                if (reply.type == CLIENT_MESSAGE and reply.xclient.data[0] == ping
                        and reply.xclient.data[1] == stamp):
                    answered = True
            if not answered:
                time.sleep(0.001)
        took = (time.monotonic() - sent) * 1000
        slowest = max(slowest, took)
        count += 1
        time.sleep(0.02)
    xlib.XCloseDisplay(display)
    print(f"{count} pings, slowest answer {slowest:.1f} ms")
    sys.exit(0 if count > 0 and slowest <= limit_ms else 1)


if __name__ == "__main__":
    main()
