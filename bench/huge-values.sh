#!/usr/bin/env bash
# Time and peak memory of cinodex-catalogue reading huge values, which it refuses while reading
# them (a value is held only up to its field's bound), and many distinct extra fields, which it
# counts in time linear in the input:
#   - a CSV whose second line is one 2 GiB title (a single line, no line break);
#   - a JSON film whose description is one 500 MiB string;
#   - a JSON film with a 300 MB number as an extra value;
#   - 200,000 distinct extra columns in a CSV (one header row, one film), and a JSON film with
#     200,000 distinct keys.
# Each input is generated streamed into a temporary folder (about 2.9 GB of disk at most, one
# input at a time) and read by a dry run.
#   bench/huge-values.sh [BUILD_FOLDER]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=$(realpath "${1:-build}/cinodex-catalogue")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_input() {
    case $1 in
    csv-2GiB-line)
        { printf 'title\n'; head -c $((2 << 30)) /dev/zero | tr '\0' x; } >"$work/input.csv" ;;
    json-500MiB-string)
        { printf '{"films": [{"title": "A", "description": "'
          head -c $((500 << 20)) /dev/zero | tr '\0' x
          printf '"}]}\n'; } >"$work/input.json" ;;
    json-300MB-number)
        { printf '{"films": [{"title": "A", "size": '
          head -c 300000000 /dev/zero | tr '\0' 7
          printf '}]}\n'; } >"$work/input.json" ;;
    csv-200k-extras)
        python3 -c '
import sys
n = 200000
sys.stdout.write("title," + ",".join("c%06d" % i for i in range(n)) + "\n")
sys.stdout.write("A," + ",".join("1" for i in range(n)) + "\n")' >"$work/input.csv" ;;
    json-200k-extras)
        python3 -c '
import sys
n = 200000
sys.stdout.write("{\"films\": [{\"title\": \"A\", " +
                 ", ".join("\"k%06d\": \"1\"" % i for i in range(n)) + "}]}\n")' \
            >"$work/input.json" ;;
    esac
}

# Seconds on the clock and of processor time (user and system): on a busy machine the first
# grows with the others' load, the second does not.
printf '%-20s %9s %8s %8s %9s  %s\n' input size seconds "cpu s" "peak MB" verdict
for input in csv-2GiB-line json-500MiB-string json-300MB-number csv-200k-extras json-200k-extras; do
    rm -f "$work"/input.*
    make_input "$input"
    file=$(ls "$work"/input.*)
    /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$tool" import --dry-run --new "$work/new" \
        "$file" >"$work/out" 2>"$work/err" || true
    read -r seconds user system peak < <(tail -n 1 "$work/time")
    verdict=$(grep -v '^cinodex-catalogue: nothing' "$work/err" | head -n 1 | sed 's/^.*input\.[a-z]*:\([0-9:]*\): /\1: /' | cut -c1-70)
    [ -n "$verdict" ] || verdict=$(head -n 1 "$work/out")
    printf '%-20s %9s %8s %8.2f %9.1f  %s\n' "$input" "$(du -h "$file" | cut -f1)" "$seconds" \
        "$(echo "$user + $system" | bc -l)" "$(echo "$peak / 1024" | bc -l)" "$verdict"
done
