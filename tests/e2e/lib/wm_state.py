#!/usr/bin/env python3
"""Asks the window manager to add or remove a window's maximised state, as
a click on its title bar's button would (an _NET_WM_STATE client message to
the root window; xdotool of this system has no command for it).

usage: wm_state.py WINDOW add|remove
"""
import ctypes
import ctypes.util
import sys


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("add", "remove"):
        sys.exit(__doc__)
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("wm_state.py: no display")
    atom = lambda name: x.XInternAtom(display, name.encode(), 0)
    e = Event()
    e.xclient.type = 33  # ClientMessage
    e.xclient.window = int(sys.argv[1], 0)
    e.xclient.message_type = atom("_NET_WM_STATE")
    e.xclient.format = 32
    e.xclient.data[0] = 1 if sys.argv[2] == "add" else 0
    e.xclient.data[1] = atom("_NET_WM_STATE_MAXIMIZED_VERT")
    e.xclient.data[2] = atom("_NET_WM_STATE_MAXIMIZED_HORZ")
    e.xclient.data[3] = 1  # from an application
    mask = (1 << 19) | (1 << 20)  # SubstructureNotify, SubstructureRedirect
    if not x.XSendEvent(display, x.XDefaultRootWindow(display), 0, mask, ctypes.byref(e)):
        sys.exit("wm_state.py: the message was not sent")
    x.XFlush(display)
    x.XCloseDisplay(display)


main()
