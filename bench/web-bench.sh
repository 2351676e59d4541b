#!/usr/bin/env bash
# Web page export benchmark: exports generated catalogues as web sites and opens them in headless
# Chromium. Prints, per catalogue size:
#   export          - time and peak memory of cinodex-catalogue export --format html, the first
#                     time (every picture converted) and again into the same site (pictures
#                     whose source did not change are copied from the old site)
#   first list      - from opening index.html to the first list drawn (median of RUNS openings)
#   keystroke       - from a key typed in the search box to the list drawn at the found title
#                     (median and largest over ten searches typed a key at a time, every run)
#   page memory     - the proportional set size of the renderer showing the page, and the
#                     script heap, after the searches and some scrolling
#   print           - from a film in the middle of the list: the printed list made ready (its
#                     data files loaded) and printed to PDF by the browser, and how many entries
#   load average    - the machine's, before and after the page's runs (other work disturbs the
#                     figures: write it beside them)
#
#   bench/web-bench.sh [BUILD_DIR] [SIZES] [RUNS]
#     BUILD_DIR  a build with cinodex-catalogue and cinodex_bench (default build-release)
#     SIZES      comma-separated film counts (default 100000,1000000)
#     RUNS       page openings per size (default 3)
#   EXPORTS=1 leaves out the second export (a million films take long to write on a busy disk)
#
# Catalogues are made once by cinodex_bench and cached under $CINODEX_BENCH_DIR (default
# /tmp/cinodex-bench), as the engine benchmark does; each size gets a work folder there holding
# a link to that catalogue and PICTURES bitmaps (default 1000) for its first films' media names.
# Needs chromium, chromedriver, python3-selenium and sqlite3. Other load on the machine disturbs
# the figures.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-$root/build-release}" && pwd)"
sizes="${2:-100000,1000000}"
runs="${3:-3}"
pictures="${PICTURES:-1000}"
cache="${CINODEX_BENCH_DIR:-/tmp/cinodex-bench}"

for tool in /usr/bin/python3 /usr/bin/chromium /usr/bin/chromedriver sqlite3; do
    command -v "$tool" >/dev/null || { echo "web-bench: $tool is missing" >&2; exit 1; }
done
[ -x "$build/cinodex-catalogue" ] && [ -x "$build/bench/cinodex_bench" ] ||
    { echo "web-bench: build cinodex-catalogue and cinodex_bench in $build first" >&2; exit 1; }

IFS=',' read -r -a size_list <<<"$sizes"
for films in "${size_list[@]}"; do
    catalogue="$("$build/bench/cinodex_bench" --dir "$cache" --sizes "$films" --make-only |
        tail -n 1)"
    work="$cache/web-$films"
    rm -rf "$work"
    mkdir -p "$work/base/img"
    # A link, not a copy; the export only reads the catalogue.
    ln "$catalogue/Films.db" "$work/base/Films.db" 2>/dev/null ||
        cp "$catalogue/Films.db" "$work/base/Films.db"
    sqlite3 "file:$work/base/Films.db?mode=ro" \
        "SELECT Img FROM Films ORDER BY Name__key LIMIT $pictures" |
        while read -r media; do
            cp "$root/data/img/general.bmp" "$work/base/img/$media.bmp"
        done
    cat "$work/base/Films.db" >/dev/null # into the system's file cache first

    echo "== $films films, $pictures pictures (load average $(cut -d' ' -f1-3 /proc/loadavg))"
    echo "first export:  $(/usr/bin/python3 "$here/web_measure.py" export \
        "$build/cinodex-catalogue" "$work/base" "$work/site")"
    if [ "${EXPORTS:-2}" -gt 1 ]; then
        echo "second export: $(/usr/bin/python3 "$here/web_measure.py" export \
            "$build/cinodex-catalogue" "$work/base" "$work/site")"
    fi
    echo "site size:     $(du -sh "$work/site" | cut -f1)"
    echo "page:          $(/usr/bin/python3 "$here/web_measure.py" page "$work/site" "$runs")"
    rm -rf "$work"
done
