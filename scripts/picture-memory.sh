#!/usr/bin/env bash
# Builds and runs the picture reader's memory measurement: 2 GiB sparse bitmap files (no disk
# space taken) that declare a small picture, a large one and one beyond the size limit; for each,
# the time and the peak resident memory of reading it in a process of its own.
#
#     scripts/picture-memory.sh [build folder]      (default: build)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-${CINODEX_BUILD_DIR:-$repo/build}}")
cd "$repo"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target cinodex_picture_memory
"$build/cinodex_picture_memory"
