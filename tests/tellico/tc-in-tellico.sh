#!/usr/bin/env bash
# A collection file written by the export, opened by the collection manager Tellico itself
# (Debian's tellico, headless under Xvfb, on a private D-Bus session and a private home, so that
# no user's settings are read or touched), which exports it again over D-Bus: as CSV, compared
# with the catalogue (every title, genre, plot and whether there is a cover), and as its own
# zipped collection, which the companion imports back: its pictures must be the very bitmaps of
# the catalogue, so Tellico did find and read every cover.
# Usage: tc-in-tellico.sh CINODEX-CATALOGUE
set -euo pipefail
tool=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
for program in tellico xvfb-run dbus-run-session gdbus python3 convert; do
    command -v "$program" >/dev/null || fail "$program is not installed (scripts/install-deps.sh)"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Tellico's settings, caches and data go here, never into the user's home.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime LANG=C.UTF-8
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS LANGUAGE LC_ALL LC_MESSAGES
# Its web view's sandbox refuses to start as root (CI runs as root).
export QTWEBENGINE_DISABLE_SANDBOX=1

# Pictures in three formats, two films sharing one picture file, one film without a picture.
convert -size 40x30 xc:'#c03020' red.png
convert -size 24x50 gradient:navy-gold gradient.jpg
convert -size 33x17 pattern:checkerboard checker.bmp
cat >films.json <<'JSON'
[
 {"title": "Ёжик в тумане", "genre": "мультфильм; драма", "picture": "red.png",
  "description": "Ёжик идёт к Медвежонку.\r\nВторая строка & \"кавычки\" <тег>"},
 {"title": "Tom & Jerry's \"Quotes\"", "genre": "comedy", "picture": "gradient.jpg",
  "description": "One line\nanother line\n\n  indented"},
 {"title": "Без описания", "genre": "драма;комедия", "picture": "checker.bmp"},
 {"title": "Тот же рисунок", "genre": "драма", "picture": "red.png", "description": "Та же картинка"},
 {"title": "No picture", "genre": "", "description": "Nothing to show"}
]
JSON
"$tool" import --new catalogue films.json >/dev/null
"$tool" export --catalogue catalogue films.tc >/dev/null
"$tool" export --catalogue catalogue --format json catalogue.json >/dev/null

cat >in-tellico.sh <<'INNER'
set -u
tellico "$PWD/films.tc" >tellico.log 2>&1 &
tellico=$!
call() {
    gdbus call --session --dest org.kde.tellico --object-path /Tellico \
        --method "org.kde.tellico.$1" "$2" >/dev/null 2>&1
}
# The D-Bus interface comes up before the file is read: export until every film is there.
status=1
for _ in $(seq 1 150); do
    # A fresh name each time: an export over an existing file might ask before replacing it.
    rm -f tellico.csv
    if call exportCSV "$PWD/tellico.csv" && [ "$(python3 -c 'import csv,sys; print(sum(1 for _ in csv.reader(open(sys.argv[1], newline=""))) - 1)' tellico.csv)" = 5 ]; then
        call exportZip "$PWD/tellico.tc" && status=0
        # Each entry's genres as Tellico holds them (a list), by the entry ids the export gave.
        for id in 1 2 3 4 5; do
            gdbus call --session --dest org.kde.tellico --object-path /Collections \
                --method org.kde.tellico.entryValues "$id" genre >>genres.txt || status=1
        done
        break
    fi
    sleep 0.2
done
kill "$tellico" 2>/dev/null
wait "$tellico" 2>/dev/null
exit $status
INNER
timeout 80 xvfb-run -a dbus-run-session -- bash in-tellico.sh 2>tellico-session.log ||
    fail "Tellico did not open the export and write it back: $(tail -20 tellico.log tellico-session.log 2>/dev/null)"

# Tellico's CSV against the catalogue: titles, genres (Tellico joins its genres with "; "),
# plots byte for byte (line breaks included), and a cover exactly where the film has a picture.
python3 - catalogue.json tellico.csv <<'PY' || fail "Tellico's CSV is not the catalogue (above)"
import csv, json, sys
films = json.load(open(sys.argv[1], encoding="utf-8"))["films"]
rows = list(csv.DictReader(open(sys.argv[2], encoding="utf-8", newline="")))
seen = {row["Title"]: row for row in rows}
problems = []
if len(rows) != len(films):
    problems.append(f"{len(rows)} rows for {len(films)} films")
for film in films:
    row = seen.get(film["title"])
    if row is None:
        problems.append(f"no row for {film['title']!r}")
        continue
    for field, column in (("genre", "Genre"), ("description", "Plot Summary")):
        if row[column] != film[field]:
            problems.append(f"{film['title']!r}: {column} {row[column]!r}, not {film[field]!r}")
    if bool(row["Cover"]) != bool(film["picture"]):
        problems.append(f"{film['title']!r}: cover {row['Cover']!r}, picture {film['picture']!r}")
for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PY

# The genres Tellico holds, film by film in title order (the entry ids): its own list of values,
# the catalogue's genre split where Tellico splits values (";").
python3 - catalogue.json genres.txt <<'PY' || fail "Tellico does not hold the catalogue's genres (above)"
import ast, json, sys
films = json.load(open(sys.argv[1], encoding="utf-8"))["films"]
# An empty list comes typed: "(@as [],)".
held = [list(ast.literal_eval(line.replace("@as ", ""))[0]) for line in open(sys.argv[2], encoding="utf-8")]
wanted = [[g.strip() for g in f["genre"].split(";") if g.strip()] for f in films]
if held != wanted:
    print(f"Tellico holds {held}, the catalogue has {wanted}", file=sys.stderr)
    sys.exit(1)
PY

# Tellico's own zip read back: the same films, and each picture the same bitmap as before.
# Tellico writes each of its genre values apart, so a catalogue genre "a;b" comes back "a; b".
"$tool" import --new back tellico.tc >/dev/null || fail "the import does not read Tellico's own export"
"$tool" export --catalogue back --format json back.json >/dev/null
python3 - catalogue.json back.json <<'PY' || fail "what came back through Tellico is not the catalogue (above)"
import filecmp, json, sys
def films(path):
    return {f["title"]: f for f in json.load(open(path, encoding="utf-8"))["films"]}
before, after = films(sys.argv[1]), films(sys.argv[2])
problems = [] if before.keys() == after.keys() else [f"titles {sorted(after)} for {sorted(before)}"]
for title in before.keys() & after.keys():
    a, b = before[title], after[title]
    if a["description"] != b["description"]:
        problems.append(f"{title!r}: description {b['description']!r}, not {a['description']!r}")
    if a["genre"].replace("; ", ";").split(";") != b["genre"].replace("; ", ";").split(";"):
        problems.append(f"{title!r}: genre {b['genre']!r}, not {a['genre']!r}")
    if bool(a["picture"]) != bool(b["picture"]):
        problems.append(f"{title!r}: picture {b['picture']!r} for {a['picture']!r}")
    elif a["picture"] and not filecmp.cmp(a["picture"], b["picture"], shallow=False):
        problems.append(f"{title!r}: the picture is not the same bitmap")
for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
echo "PASS"
