#!/usr/bin/env python3
"""Starts the program several times in one X server and times what the user waits for.

    startup_measure.py PROGRAM RUNS

Run inside an X server (startup-bench.sh runs it under xvfb-run). For each run it prints one line
"window=<s> idle=<s> peak=<KiB>":
  window - from the launch until the main window (title "Cinodex") is mapped;
  idle   - from the launch until the process's processor time (user + system, all threads) last
           changed before it stayed unchanged for 0.5 s;
  peak   - the process's peak resident memory (VmHWM).
"""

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


def window_mapped():
    found = subprocess.run(
        ["xdotool", "search", "--onlyvisible", "--name", "^Cinodex$"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return found.returncode == 0 and found.stdout.strip() != b""


def measure(program):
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
            if window is None and window_mapped():
                window = time.monotonic() - start
            current = cpu_ticks(child.pid)
            if current != ticks:
                ticks = current
                last_change = now
            elif window is not None and now - last_change >= QUIET_SECONDS:
                return window, last_change - start, peak_kib(child.pid)
            time.sleep(POLL_SECONDS)
    finally:
        if child.poll() is None:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()


def main():
    program, runs = sys.argv[1], int(sys.argv[2])
    for _ in range(runs):
        window, idle, peak = measure(program)
        print(f"window={window:.3f} idle={idle:.3f} peak={peak}", flush=True)


if __name__ == "__main__":
    main()
