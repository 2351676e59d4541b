#!/usr/bin/env python3
"""Starts the program several times in one X server and times what the user waits for.

    startup_measure.py PROGRAM RUNS [KEY...]

Run inside an X server (startup-bench.sh runs it under xvfb-run). Once the program is idle, each
KEY (an xdotool key name) is pressed in its main window in turn, each time until it is idle again.
For each run it prints one line "window=<s> idle=<s> peak=<KiB>":
  window - from the launch until the main window (title "Cinodex") is mapped;
  idle   - from the launch until the process's processor time (user + system, all threads) last
           changed before it stayed unchanged for 0.5 s;
  peak   - the process's peak resident memory (VmHWM).
"""

import ctypes
import ctypes.util
import os
import signal
import subprocess
import sys
import tempfile
import time

QUIET_SECONDS = 0.5
POLL_SECONDS = 0.005
GIVE_UP_SECONDS = 60.0


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        # The command name may hold spaces: count the fields after its closing bracket.
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class MappedWindows:
    """Asks the X server directly whether a window of a given title is mapped.

    Through libX11, so that polling costs next to nothing: starting a program at every poll (as
    xdotool would need) takes processor time from the program being measured, on a small machine
    a good part of a core. Falls back to xdotool where libX11 cannot be loaded.
    """

    IS_VIEWABLE = 2

    def __init__(self):
        self.x11 = None
        try:
            x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        except OSError:
            return
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.POINTER(ctypes.c_char_p)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(XWindowAttributes)]
        # A window may go between listing and asking for its name (the splash window does):
        # Xlib's own handler would end this script on the error that follows.
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, event: 0)
        x11.XSetErrorHandler(self.ignore_errors)
        self.display = x11.XOpenDisplay(None)
        if self.display:
            self.x11 = x11
            self.root = x11.XDefaultRootWindow(self.display)

    def _top_level_windows(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.display, self.root, ctypes.byref(root),
                                   ctypes.byref(parent), ctypes.byref(children),
                                   ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if children:
            self.x11.XFree(children)
        return windows

    def _viewable(self, window):
        attributes = XWindowAttributes()
        if not self.x11.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == self.IS_VIEWABLE

    def _name(self, window):
        name = ctypes.c_char_p()
        if not self.x11.XFetchName(self.display, window, ctypes.byref(name)) or not name.value:
            return None
        text = name.value.decode(errors="replace")
        self.x11.XFree(name)
        return text

    def mapped(self, title):
        if self.x11 is None:
            found = subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            return found.returncode == 0 and found.stdout.strip() != b""
        return any(self._name(window) == title and self._viewable(window)
                   for window in self._top_level_windows())


def measure(program, windows, keys):
    folder = os.path.dirname(os.path.abspath(program))
    # The program's own messages are kept, to be shown when it does not get as far as idle.
    messages = tempfile.TemporaryFile()
    start = time.monotonic()
    child = subprocess.Popen([program], cwd=folder, stdout=subprocess.DEVNULL, stderr=messages)
    window = None
    ticks = -1
    last_change = start
    try:
        while True:
            now = time.monotonic()
            if now - start > GIVE_UP_SECONDS or child.poll() is not None:
                messages.seek(0)
                said = messages.read().decode(errors="replace")[-2000:]
                raise RuntimeError(f"{program} did not start or went away "
                                   f"(exit status {child.returncode}); it said:\n{said}")
            if window is None and windows.mapped("Cinodex"):
                window = time.monotonic() - start
            current = cpu_ticks(child.pid)
            if current != ticks:
                ticks = current
                last_change = now
            elif window is not None and now - last_change >= QUIET_SECONDS:
                idle = last_change - start
                for key in keys:
                    press(key)
                    wait_until_idle(child.pid)
                return window, idle, peak_kib(child.pid)
            time.sleep(POLL_SECONDS)
    finally:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()


def press(key):
    """Presses the key in the main window, given the keyboard focus first (no window manager)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Cinodex$"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    window = found.stdout.split()[0].decode()
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", key],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def wait_until_idle(pid):
    ticks, last_change = -1, time.monotonic()
    while time.monotonic() - last_change < QUIET_SECONDS:
        current = cpu_ticks(pid)
        if current != ticks:
            ticks, last_change = current, time.monotonic()
        time.sleep(POLL_SECONDS)


def main():
    program, runs, keys = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    windows = MappedWindows()
    for _ in range(runs):
        window, idle, peak = measure(program, windows, keys)
        print(f"window={window:.3f} idle={idle:.3f} peak={peak}", flush=True)


if __name__ == "__main__":
    main()
