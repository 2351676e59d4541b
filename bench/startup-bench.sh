#!/usr/bin/env bash
# Whole-program start-up benchmark: launches the built program on generated catalogues under a
# virtual X server and prints, per catalogue size, the medians of several launches of
#   launch to window - until the main window is mapped,
#   launch to idle   - until the process's processor time stops changing (unchanged for 0.5 s),
#   peak memory      - the process's peak resident memory (VmHWM).
#
#   bench/startup-bench.sh [BUILD_DIR] [SIZES] [RUNS]
#     BUILD_DIR  a Release build with the program and cinodex_bench (default build-release)
#     SIZES      comma-separated film counts (default 10000,100000,1000000)
#     RUNS       launches per size (default 3)
#
# With CINODEX_BENCH_READER=1 every launch has a screen reader connected: the accessibility bus
# and a listening reader in a D-Bus session of their own (bench/with-screen-reader.sh).
#
# Catalogues are made once by cinodex_bench and cached under $CINODEX_BENCH_DIR (default
# /tmp/cinodex-bench); each size gets a portable copy of the program there (the program file
# beside a base/ folder holding the catalogue), so the program opens that catalogue.
# Needs xvfb-run and python3 (with libX11; xdotool otherwise). Other load on the machine disturbs the figures.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-${CINODEX_BUILD_DIR:-$root/build-release}}" && pwd)"
sizes="${2:-10000,100000,1000000}"
runs="${3:-3}"
cache="${CINODEX_BENCH_DIR:-/tmp/cinodex-bench}"

for tool in xvfb-run python3; do
    command -v "$tool" >/dev/null || { echo "startup-bench: $tool is missing" >&2; exit 1; }
done
[ -x "$build/cinodex" ] && [ -x "$build/bench/cinodex_bench" ] ||
    { echo "startup-bench: build cinodex and cinodex_bench in $build first" >&2; exit 1; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '| films | launch to window | launch to idle | peak memory |\n'
printf '|---|---|---|---|\n'
IFS=',' read -r -a size_list <<<"$sizes"
for films in "${size_list[@]}"; do
    catalogue="$("$build/bench/cinodex_bench" --dir "$cache" --sizes "$films" --make-only |
        tail -n 1)"
    portable="$cache/portable-$films"
    rm -rf "$portable"
    mkdir -p "$portable/base"
    cp "$build/cinodex" "$portable/"
    # A link, not a copy, of a catalogue of up to a gigabyte; the program only reads it here.
    ln "$catalogue/Films.db" "$portable/base/Films.db" 2>/dev/null ||
        cp "$catalogue/Films.db" "$portable/base/Films.db"
    cat "$portable/base/Films.db" >/dev/null # into the system's file cache before the first run

    launch=(xvfb-run -a -s '-screen 0 1024x768x24'
        python3 "$here/startup_measure.py" "$portable/cinodex" "$runs")
    if [ -n "${CINODEX_BENCH_READER:-}" ]; then
        launch=(dbus-run-session -- bash "$here/with-screen-reader.sh" "${launch[@]}")
    fi
    results="$(XDG_RUNTIME_DIR="$build/xdg-runtime" QT_LOGGING_RULES='qt.multimedia.*=false' \
        "${launch[@]}")"
    window="$(sed -n 's/.*window=\([0-9.]*\).*/\1/p' <<<"$results" | median)"
    idle="$(sed -n 's/.*idle=\([0-9.]*\).*/\1/p' <<<"$results" | median)"
    peak="$(sed -n 's/.*peak=\([0-9]*\).*/\1/p' <<<"$results" | median)"
    printf '| %s | %.2f s | %.2f s | %d MiB |\n' "$films" "$window" "$idle" "$((peak / 1024))"
    rm -rf "$portable"
done
