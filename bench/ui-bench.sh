#!/usr/bin/env bash
# What the user waits for in the windows on a large catalogue: keystrokes of the title search,
# PageDown and scroll-bar drags in the title list, the genre filter from the click to idle.
# Runs cinodex_ui_bench under a virtual X server and prints its table (median, p99, slowest).
#
#   bench/ui-bench.sh [BUILD_DIR] [FILMS] [STEPS]
#     BUILD_DIR  a Release build with cinodex_ui_bench and cinodex_bench (default build-release)
#     FILMS      catalogue size (default 1000000)
#     STEPS      steps per action (default 200)
#
# The catalogue is made once by cinodex_bench and cached under $CINODEX_BENCH_DIR (default
# /tmp/cinodex-bench). Other load on the machine disturbs the figures.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-${CINODEX_BUILD_DIR:-$root/build-release}}" && pwd)"
films="${2:-1000000}"
steps="${3:-200}"
cache="${CINODEX_BENCH_DIR:-/tmp/cinodex-bench}"

command -v xvfb-run >/dev/null || { echo "ui-bench: xvfb-run is missing" >&2; exit 1; }
[ -x "$build/bench/cinodex_ui_bench" ] && [ -x "$build/bench/cinodex_bench" ] ||
    { echo "ui-bench: build cinodex_ui_bench and cinodex_bench in $build first" >&2; exit 1; }

catalogue="$("$build/bench/cinodex_bench" --dir "$cache" --sizes "$films" --make-only | tail -n 1)"
XDG_RUNTIME_DIR="$build/xdg-runtime" QT_LOGGING_RULES='qt.multimedia.*=false' \
    xvfb-run -a -s '-screen 0 1024x768x24' \
    "$build/bench/cinodex_ui_bench" "$catalogue/Films.db" "$steps"
