"""What the e2e scripts need of libX11, through ctypes: the event structures
they send and read, the prototypes of the calls they make, and the display.
Needs nothing beyond the library the program itself uses.
"""

import ctypes
import ctypes.util
import sys

EXPOSE = 12
CLIENT_MESSAGE = 33
NO_EVENT_MASK = 0
EXPOSURE_MASK = 1 << 15
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XExposeEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("x", ctypes.c_int),
        ("y", ctypes.c_int),
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("count", ctypes.c_int),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent), ("xexpose", XExposeEvent),
                ("pad", ctypes.c_long * 24)]


def load_xlib():
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    ulong, uint, c_int, ptr = ctypes.c_ulong, ctypes.c_uint, ctypes.c_int, ctypes.c_void_p
    xlib.XOpenDisplay.restype = ptr
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ulong
    xlib.XDefaultRootWindow.argtypes = [ptr]
    xlib.XInternAtom.restype = ulong
    xlib.XInternAtom.argtypes = [ptr, ctypes.c_char_p, c_int]
    xlib.XGetGeometry.argtypes = [ptr, ulong, ctypes.POINTER(ulong), ctypes.POINTER(c_int), ctypes.POINTER(c_int),
                                  ctypes.POINTER(uint), ctypes.POINTER(uint), ctypes.POINTER(uint),
                                  ctypes.POINTER(uint)]
    xlib.XTranslateCoordinates.argtypes = [ptr, ulong, ulong, c_int, c_int, ctypes.POINTER(c_int),
                                           ctypes.POINTER(c_int), ctypes.POINTER(ulong)]
    xlib.XCreateSimpleWindow.restype = ulong
    xlib.XCreateSimpleWindow.argtypes = [ptr, ulong, c_int, c_int, uint, uint, uint, ulong, ulong]
    xlib.XSelectInput.argtypes = [ptr, ulong, ctypes.c_long]
    xlib.XMapRaised.argtypes = [ptr, ulong]
    xlib.XSendEvent.restype = c_int
    xlib.XSendEvent.argtypes = [ptr, ulong, c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    xlib.XPending.argtypes = [ptr]
    xlib.XNextEvent.argtypes = [ptr, ctypes.POINTER(XEvent)]
    xlib.XDestroyWindow.argtypes = [ptr, ulong]
    xlib.XFlush.argtypes = [ptr]
    xlib.XSync.argtypes = [ptr, c_int]
    xlib.XCloseDisplay.argtypes = [ptr]
    return xlib


def open_display(xlib, script):
    """The display of $DISPLAY, or the script ends saying it cannot open it."""
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("%s: cannot open the X display" % script)
    return display


def client_message(window, message_type, *data):
    """A 32-bit client message to `window` carrying `data`."""
    event = XEvent()
    event.xclient.type = CLIENT_MESSAGE
    event.xclient.window = window
    event.xclient.message_type = message_type
    event.xclient.format = 32
    for index, value in enumerate(data):
        event.xclient.data[index] = value
    return event
