#!/usr/bin/env python3
"""Runs a command on a virtual display of its own, of the size given, bare or as a desktop has it.

usage: on_screen.py WIDTHxHEIGHT [--window-manager] [--panel top|bottom:PIXELS] -- COMMAND [ARGS...]

The display is a virtual one (Xvfb) as the test command's own (tests/support/virtual_display.py).
With --window-manager, openbox manages it, with its
frames and title bars; with --panel as well, a panel of that many pixels stands at the screen's
top or bottom edge (a dock window that reserves its strip, as a desktop's task bar does), so that
the work area the window manager names is the screen less the panel. The command runs once all
is there, with DISPLAY naming the display; its status is this script's. Everything started here
is ended when the command has ended.
"""
import ctypes
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import virtual_display  # noqa: E402

LIMIT = 60  # seconds for the display, the window manager or the panel to come up on a loaded machine


def wait_until(predicate, what):
    end = time.monotonic() + LIMIT
    while not predicate():
        if time.monotonic() > end:
            sys.exit("on_screen.py: waited %d s for %s" % (LIMIT, what))
        time.sleep(0.05)


def root_property(name):
    """xprop's line of a property of the root window; empty where it has none."""
    run = subprocess.run(["xprop", "-root", name], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return run.stdout if run.returncode == 0 and "no such atom" not in run.stdout else ""


def work_area():
    """(x, y, width, height) of the first desktop's work area, or None before a window manager names one."""
    numbers = root_property("_NET_WORKAREA").partition("=")[2].split(",")[:4]
    # Being set by a window manager that has just started, the property may not hold them yet.
    try:
        return tuple(int(v) for v in numbers) if len(numbers) == 4 else None
    except ValueError:
        return None


def managed():
    """Whether a window manager has started and names its window (_NET_SUPPORTING_WM_CHECK) and
    the work area."""
    return "window id" in root_property("_NET_SUPPORTING_WM_CHECK") and work_area() is not None


class Panel:
    """A dock window along one edge of the screen that reserves its strip (_NET_WM_STRUT and
    _NET_WM_STRUT_PARTIAL), held on a connection of its own until close()."""

    def __init__(self, edge, pixels, width, height):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XInternAtom.restype = ctypes.c_ulong
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        self.x = x
        self.d = ctypes.c_void_p(x.XOpenDisplay(None))
        if not self.d.value:
            sys.exit("on_screen.py: no connection to the display for the panel")
        top = edge == "top"
        self.window = x.XCreateSimpleWindow(self.d, x.XDefaultRootWindow(self.d), 0, 0 if top else height - pixels,
                                            width, pixels, 0, 0, 0x808080)
        def atom(name):
            return x.XInternAtom(self.d, name.encode(), 0)

        xa_atom, xa_cardinal = 4, 6  # Xlib's predefined atoms ATOM and CARDINAL
        dock = (ctypes.c_long * 1)(atom("_NET_WM_WINDOW_TYPE_DOCK"))
        x.XChangeProperty(self.d, self.window, atom("_NET_WM_WINDOW_TYPE"), xa_atom, 32, 0, dock, 1)
        # left, right, top, bottom; then the start and end of each strip along its edge.
        partial = [0, 0, pixels if top else 0, 0 if top else pixels, 0, 0, 0, 0,
                   0, width - 1 if top else 0, 0, 0 if top else width - 1]
        x.XChangeProperty(self.d, self.window, atom("_NET_WM_STRUT"), xa_cardinal, 32, 0,
                          (ctypes.c_long * 4)(*partial[:4]), 4)
        x.XChangeProperty(self.d, self.window, atom("_NET_WM_STRUT_PARTIAL"), xa_cardinal, 32, 0,
                          (ctypes.c_long * 12)(*partial), 12)
        x.XMapWindow(self.d, self.window)
        x.XSync(self.d, 0)

    def close(self):
        self.x.XCloseDisplay(self.d)


def main():
    args = sys.argv[1:]
    if "--" not in args or "x" not in args[0]:
        sys.exit(__doc__)
    options, command = args[:args.index("--")], args[args.index("--") + 1:]
    size = options[0]
    width, height = (int(v) for v in size.split("x"))
    manage = "--window-manager" in options
    panel_edge, panel_pixels = None, 0
    if "--panel" in options:
        panel_edge, pixels = options[options.index("--panel") + 1].split(":")
        panel_pixels = int(pixels)
    started = []
    panel = None
    try:
        xvfb = virtual_display.start_xvfb(size)
        if not xvfb:
            sys.exit("on_screen.py: Xvfb did not start a display of %s" % size)
        started.append(xvfb)
        if manage:
            # The panel first: the window manager takes the windows already on the screen as it
            # starts, while a window mapped during its start may escape it.
            if panel_edge:
                panel = Panel(panel_edge, panel_pixels, width, height)
            manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            started.append(manager)
            wait_until(lambda: (managed() and work_area()[3] == height - panel_pixels) or manager.poll() is not None,
                       "the window manager and its work area")
            if manager.poll() is not None:
                sys.exit("on_screen.py: openbox ended at its start")
        return subprocess.run(command).returncode
    finally:
        if panel:
            panel.close()
        for process in reversed(started):
            process.terminate()
            process.wait()


if __name__ == "__main__":
    sys.exit(main())
