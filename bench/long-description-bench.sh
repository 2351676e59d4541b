#!/usr/bin/env bash
# Peak memory of the whole program showing a film with a long description: the sample catalogue
# with one film's description replaced by MEGABYTES of Russian prose (UTF-8), in lines of 100 to
# 400 characters, or in one line with SHAPE=one-line. Prints the median over RUNS launches of the
# peak resident memory (VmHWM), beside the same program on the unchanged sample: until the
# program is idle with that film shown at start (the first film's), and once the user has moved
# to it, away and back (the second film's: Down, Up, Down in the title list). With READER=1 a
# screen reader's side of the desktop listens (bench/with-screen-reader.sh).
#
#   bench/long-description-bench.sh [BUILD_DIR] [MEGABYTES] [RUNS]
#     BUILD_DIR  a build with the program and its sample (default build-release)
#     MEGABYTES  size of the description (default 20)
#     RUNS       launches per catalogue (default 3)
#
# Needs xvfb-run, Debian's python3 (sqlite3 module). Other load on the machine changes timings,
# not memory.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="$(cd "${1:-${CINODEX_BUILD_DIR:-$root/build-release}}" && pwd)"
megabytes="${2:-20}"
runs="${3:-3}"
shape="${SHAPE:-lines}"

[ -x "$build/cinodex" ] && [ -d "$build/sample/base" ] ||
    { echo "long-description-bench: build cinodex (and its sample) in $build first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A portable copy: the program beside base/, so it opens that catalogue.
portable() {
    mkdir -p "$1"
    cp "$build/cinodex" "$1/"
    cp -r "$build/sample/base" "$1/"
}
portable "$work/plain"
portable "$work/long"
portable "$work/visited"
for catalogue in long:0 visited:1; do
/usr/bin/python3 - "$work/${catalogue%:*}/base/Films.db" "$megabytes" "$shape" "${catalogue#*:}" <<'EOF'
import sqlite3, sys
path, megabytes, shape, place = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
sentence = ("Капитан Немо ведёт «Наутилус» сквозь глубины океана, а профессор Аронакс "
            "записывает всё, что видит. ")
parts, size, i = [], 0, 0
while size < megabytes * 1024 * 1024:
    line = (sentence * (1 + i % 4)).strip() + ("\r\n" if shape == "lines" else " ")
    parts.append(line)
    size += len(line.encode())
    i += 1
catalogue = sqlite3.connect(path)
film = catalogue.execute("SELECT rowid FROM Films ORDER BY Name__key LIMIT 1 OFFSET ?",
                         (place,)).fetchone()[0]
catalogue.execute("UPDATE Films SET Info = ? WHERE rowid = ?", ("".join(parts), film))
catalogue.commit()
EOF
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
reader=()
[ -z "${READER:-}" ] || reader=(dbus-run-session -- bash "$here/with-screen-reader.sh")
# peak_of PROGRAM_FOLDER [KEY...]
peak_of() {
    local folder=$1
    shift
    XDG_RUNTIME_DIR="$work" QT_LOGGING_RULES='qt.multimedia.*=false' \
        xvfb-run -a -s '-screen 0 1024x768x24' "${reader[@]}" \
        python3 "$here/startup_measure.py" "$folder/cinodex" "$runs" "$@" |
        sed -n 's/.*peak=\([0-9]*\).*/\1/p' | median
}
plain="$(peak_of "$work/plain")"
long="$(peak_of "$work/long")"
visited="$(peak_of "$work/visited" Down Up Down)"
printf '| description%s | peak memory |\n|---|---|\n' "${READER:+ (a reader listening)}"
printf '| the sample (about 600 bytes) | %d MiB |\n' "$((plain / 1024))"
printf '| %d MB (%s), shown at start | %d MiB |\n' "$megabytes" "$shape" "$((long / 1024))"
printf '| %d MB (%s), moved to, away and back | %d MiB |\n' "$megabytes" "$shape" \
    "$((visited / 1024))"
