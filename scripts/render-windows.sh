#!/usr/bin/env bash
# Builds the window renderer and renders every window of the program (splash, main window,
# record editor, genre filter, about) to PNG under a virtual X server, on the sample catalogue.
#
#     scripts/render-windows.sh [output folder]      (default: docs/screenshots)
#
# The build folder is build-render (no tests), or CINODEX_BUILD_DIR if set.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$repo/docs/screenshots}")
cd "$repo"

build=${CINODEX_BUILD_DIR:-build-render}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCINODEX_BUILD_TESTS=OFF \
    -DCINODEX_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target cinodex_render_windows

# A fresh copy of the sample catalogue: rendering must never touch the one beside the program.
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
cp -r "$build/sample/." "$data/"

runtime="$data/.runtime"
mkdir -m 700 "$runtime"

# The screen is larger than any window, so that each is centred and shown whole.
QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.multimedia.*=false" XDG_RUNTIME_DIR="$runtime" \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build/cinodex_render_windows" "$data" "$output"
