#!/usr/bin/env bash
# Installs what is missing, builds Cinodex with warnings as errors and runs every test.
# Before the main test run: the engine's tests under AddressSanitizer and UBSan, 20 s of each
# fuzzing target, and the benchmark at a small size so that it keeps working.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/install-deps.sh

build=${CINODEX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCINODEX_WERROR=ON
cmake --build "$build" -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCINODEX_WERROR=ON \
    -DCINODEX_SANITIZE=ON -DCINODEX_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs" --target test_engine
ctest --test-dir build-asan --output-on-failure -R '^test_engine$'

# Every fuzzing target for a short fixed time on its seed corpus (scripts/fuzz.sh runs them
# longer); a crash, hang or sanitizer report fails the run.
FUZZ_BUILD_JOBS=$jobs bash scripts/fuzz.sh 20

"./$build/bench/cinodex_bench" --quick

ctest --test-dir "$build" --output-on-failure -j "$jobs"
