#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a fixed time.
#   scripts/fuzz.sh [SECONDS] [TARGET...]    (default: 600 s each, every target, all at once)
# Targets: table_text json collection_xml collection_zip bitmap gcstar imdb letterboxd amc
# amc_xml. Each starts from its seed corpus
# in fuzz/corpus/<target>/ (only read); what it learns is kept in build-fuzz/corpus/<target>/,
# so a later run goes on from there. A crash, hang or sanitizer report leaves its input in
# build-fuzz/findings/<target>/ and makes the script fail; the log of each run is in
# build-fuzz/logs/<target>.log, its last line giving the executions done.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(table_text json collection_xml collection_zip bitmap gcstar imdb letterboxd amc
        amc_xml)
fi
jobs=${FUZZ_BUILD_JOBS:-$(nproc)}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCINODEX_FUZZ=ON -DCINODEX_BUILD_TESTS=OFF -DCINODEX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_targets

mkdir -p build-fuzz/logs
pids=()
for target in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$target" "build-fuzz/findings/$target"
    dictionary=()
    case $target in
    collection_*) dictionary=(-dict=fuzz/collection.dict) ;;
    gcstar) dictionary=(-dict=fuzz/gcstar.dict) ;;
    amc) dictionary=(-dict=fuzz/amc.dict) ;;
    amc_xml) dictionary=(-dict=fuzz/amc_xml.dict) ;;
    esac
    # -timeout: one input taking longer than 10 s is a hang; -rss_limit_mb: a reader that needs
    # more than 1 GB for any input has lost its bounds.
    nice -n 10 "build-fuzz/fuzz/fuzz_$target" "build-fuzz/corpus/$target" "fuzz/corpus/$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=65536 \
        -artifact_prefix="build-fuzz/findings/$target/" -print_final_stats=1 "${dictionary[@]}" \
        >"build-fuzz/logs/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    if ! wait "${pids[$i]}"; then
        echo "fuzz_${targets[$i]}: FINDING, see build-fuzz/logs/${targets[$i]}.log" >&2
        failed=1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "build-fuzz/logs/${targets[$i]}.log" |
        grep -o '[0-9]*$' || echo "?")
    echo "fuzz_${targets[$i]}: $runs executions in ${seconds} s"
done
exit $failed
