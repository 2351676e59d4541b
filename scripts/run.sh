#!/usr/bin/env bash
# Installs what is missing, builds Cinodex and starts it on the sample catalogue beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
build=${CINODEX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCINODEX_BUILD_TESTS=OFF \
    -DCINODEX_BUILD_BENCH=OFF
cmake --build "$build" --target cinodex

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting Cinodex in a virtual X server (xvfb-run); stop it with Ctrl+C." >&2
    exec xvfb-run -a "./$build/cinodex"
fi
exec "./$build/cinodex"
