#!/usr/bin/env bash
# The window opening a catalogue another version of the program made, read from outside: an
# older one is upgraded once, with a note in a message box, and the copy of the original kept
# during the upgrade is gone afterwards; a newer one is refused with a message and left byte for
# byte as it was. Then tables another tool made: columns in another order open as usual, a table
# without one of the fields is refused with the field named and left as it was, and a column
# that is no field of ours opens and keeps its values. The boxes' texts are read over AT-SPI, as a
# screen reader reads them.
set -euo pipefail

if [ -z "${E2E_IN_SESSION:-}" ]; then
    exec env E2E_IN_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

E2E_NAME=catalogue-versions
# shellcheck source=tests/e2e/harness.sh
source "$(dirname "$0")/harness.sh"

readonly READER=(/usr/bin/python3 "$(dirname "$0")/screen_reader.py")

# Starts the program without waiting for its main window: a refused catalogue may show its
# message first.
start_program_only() {
    program_status=""
    (
        cd "$e2e_dir/work"
        exec env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u QT_QPA_PLATFORMTHEME \
            HOME="$e2e_dir/home" XDG_RUNTIME_DIR="$e2e_dir/runtime" \
            XDG_CONFIG_HOME="$e2e_dir/home/.config" XDG_DATA_HOME="$e2e_dir/home/.local/share" \
            PATH="$e2e_dir/bin:$PATH" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
            QT_LOGGING_RULES="qt.multimedia.*=false" "$e2e_dir/app/cinodex"
    ) >>"$e2e_dir/program.log" 2>&1 &
    program_pid=$!
}

box_text=""
box_says() {
    box_text=$("${READER[@]}" box-texts 2>>"$e2e_dir/reader.log" | tr '\n' ' ')
    [[ "$box_text" == *"$1"* ]]
}

# expect_box TEXT CONTEXT: a message box saying TEXT comes; it is answered with Return.
expect_box() {
    local box
    box=$(e2e_await_window 60 "the message box ($2)" e2e_modal_named '.')
    e2e_wait 20 "the box to say \"$1\" ($2)" box_says "$1"
    e2e_log "ok: $2: \"$box_text\""
    e2e_focus "$box"
    e2e_key Return
    e2e_wait 20 "the box to close ($2)" e2e_window_gone "$box"
}

recorded_format() { e2e_sql "SELECT Value FROM CatalogueVersion WHERE Name = 'format'" 2>/dev/null || echo 1; }

end_program() {
    local pid=$program_pid
    program_pid=""
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

e2e_start_x
e2e_copy_program
e2e_start_accessibility_bus
table=$(e2e_catalogue)
cp "$table" "$e2e_dir/pristine.db"

# Older: made before versions were recorded.
sqlite3 "$table" "DROP TABLE CatalogueVersion"
start_program_only
expect_box "was made by an older version and has been upgraded" "an older catalogue"
[ "$(recorded_format)" = 2 ] || e2e_fail "the older catalogue records format $(recorded_format), not 2"
[ ! -e "$(dirname "$table")/Films.before-upgrade.db" ] ||
    e2e_fail "the copy of the original is still there after the upgrade"
e2e_find_main_window || e2e_fail "no main window after the upgrade"
end_program

# Newer: a format this version does not know.
sqlite3 "$table" "UPDATE CatalogueVersion SET Value = '9' WHERE Name = 'format'"
before=$(sha256sum "$table" | cut -d' ' -f1)
start_program_only
expect_box "was made by a newer version of the program (format 9" "a newer catalogue"
end_program
[ "$(sha256sum "$table" | cut -d' ' -f1)" = "$before" ] || e2e_fail "the newer catalogue was changed"
[ ! -e "$(dirname "$table")/Films.before-upgrade.db" ] ||
    e2e_fail "an upgrade copy was made of the newer catalogue"

# Tables another tool made, each rebuilt from the sample's rows with the version of today.
fresh_catalogue() {
    rm -f "$table-wal" "$table-shm" "$table-journal"
    cp "$e2e_dir/pristine.db" "$table"
}

# reshape COLUMNS SELECT: the films table rebuilt with those columns, filled by SELECT from the
# original rows; the title order's indexes as the program makes them.
reshape() {
    sqlite3 "$table" "BEGIN; ALTER TABLE Films RENAME TO Original;
        DROP INDEX IF EXISTS NameID; DROP INDEX IF EXISTS Films__Ganre;
        CREATE TABLE Films ($1); INSERT INTO Films $2 FROM Original; DROP TABLE Original;
        CREATE INDEX NameID ON Films (Name__key); COMMIT;"
}

# no_box_for SECONDS CONTEXT: the main window is up and no message box came.
no_box_for() {
    e2e_wait 60 "the main window ($2)" e2e_find_main_window
    sleep "$1"
    [ -z "$(e2e_modal_named '.' 2>/dev/null || true)" ] || e2e_fail "a message box came ($2)"
    e2e_log "ok: $2: opened without a message"
}

fresh_catalogue
reshape "Info TEXT NOT NULL DEFAULT '', Img VARCHAR(64) NOT NULL DEFAULT '',
         Name__key TEXT NOT NULL DEFAULT '', Ganre VARCHAR(50) NOT NULL DEFAULT '',
         Name VARCHAR(100) NOT NULL DEFAULT ''" \
    "(Info, Img, Name__key, Ganre, Name) SELECT Info, Img, Name__key, Ganre, Name"
start_program_only
no_box_for 2 "columns in another order"
end_program

fresh_catalogue
reshape "Name VARCHAR(100) NOT NULL DEFAULT '', Ganre VARCHAR(50) NOT NULL DEFAULT '',
         Info TEXT NOT NULL DEFAULT '', Name__key TEXT NOT NULL DEFAULT ''" \
    "(Name, Ganre, Info, Name__key) SELECT Name, Ganre, Info, Name__key"
before=$(sha256sum "$table" | cut -d' ' -f1)
start_program_only
expect_box "Img" "a table without the media name field"
end_program
[ "$(sha256sum "$table" | cut -d' ' -f1)" = "$before" ] ||
    e2e_fail "the table without a field was changed"

fresh_catalogue
reshape "Name VARCHAR(100) NOT NULL DEFAULT '', Ganre VARCHAR(50) NOT NULL DEFAULT '',
         Img VARCHAR(64) NOT NULL DEFAULT '', Info TEXT NOT NULL DEFAULT '',
         Name__key TEXT NOT NULL DEFAULT '', Remark TEXT" \
    "(Name, Ganre, Img, Info, Name__key, Remark) SELECT Name, Ganre, Img, Info, Name__key, 'kept: ' || Name"
start_program_only
no_box_for 2 "a column that is no field"
end_program
kept=$(sqlite3 "$table" "SELECT count(*) FROM Films WHERE Remark = 'kept: ' || Name")
total=$(sqlite3 "$table" "SELECT count(*) FROM Films")
[ "$kept" = "$total" ] || e2e_fail "the extra column kept $kept of $total values"
e2e_log "passed"
