#!/usr/bin/env bash
# Runs a command with a screen reader's side of the desktop present: the accessibility bus
# (at-spi2-core) on the current D-Bus session, a reader listening to focus, selection and window
# events (tests/e2e/screen_reader.py, Debian's python3 with pyatspi), and Qt programs told to
# talk to it. Run it inside a D-Bus session of its own:
#
#     dbus-run-session -- bash bench/with-screen-reader.sh COMMAND...
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "with-screen-reader: no D-Bus session" >&2; exit 1; }

/usr/libexec/at-spi-bus-launcher --launch-immediately 2>/dev/null &
bus=$!
log="$(mktemp)"
trap 'kill "$bus" ${reader:+"$reader"} 2>/dev/null || true; rm -f "$log"' EXIT
bus_up() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 200); do bus_up && break; sleep 0.05; done
/usr/bin/python3 "$here/../tests/e2e/screen_reader.py" listen "$log" 2>/dev/null &
reader=$!
for _ in $(seq 200); do grep -q '^listening' "$log" && break; sleep 0.05; done
grep -q '^listening' "$log" || { echo "with-screen-reader: the reader did not start" >&2; exit 1; }

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$@"
