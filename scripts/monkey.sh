#!/usr/bin/env bash
# A longer monkey run than the test command's: random keys and clicks over every window of the
# built program under a private X server, then the catalogue's integrity check.
#
#     scripts/monkey.sh [--seconds N] [--seed N]      (default: 600 s, a new seed, printed)
#
# Builds the program first, in build/ or CINODEX_BUILD_DIR. A failure keeps a screenshot and the
# monkey's log under <build>/e2e-failures; run again with the printed seed to replay it.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${CINODEX_BUILD_DIR:-$repo/build}")
cd "$repo"

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target cinodex

export CINODEX_PROGRAM="$build/cinodex" CINODEX_SAMPLE="$build/sample"
export CINODEX_E2E_FAILURES="$build/e2e-failures"
export CINODEX_MONKEY_SECONDS=${CINODEX_MONKEY_SECONDS:-600}
exec bash tests/e2e/monkey.sh "$@"
