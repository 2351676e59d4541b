#!/usr/bin/env bash
# Modifier keys pressed alone and in combinations, and keys an edit does not take, inside the
# record editor's cell editor and the other text controls, through a real X server: the program
# must live on, and the cell editor must keep every letter typed between them.
set -euo pipefail
E2E_NAME=modifier-keys
# shellcheck source=tests/e2e/harness.sh
source "$(dirname "$0")/harness.sh"

# Each entry is one xdotool key argument list. Caps Lock is pressed twice so that the letters
# typed after it stay small.
readonly KEY_CASES=(
    Shift_L Shift_R Control_L Control_R Alt_L Alt_R Super_L ISO_Level3_Shift
    "Caps_Lock Caps_Lock"
    F3 shift+F3 ctrl+F3
    ctrl+v ctrl+shift+v
    ctrl+shift ctrl+alt alt+shift super+shift ctrl+alt+shift
)
readonly LETTERS=abcdefghijklmnopqrstuvwxyz

# Presses every key case in turn, typing a letter of LETTERS after each; after each case the
# program must have handled it and still run.
press_key_cases_between_letters() {
    local i
    for i in "${!KEY_CASES[@]}"; do
        # shellcheck disable=SC2086 # a case may be several keys
        e2e_key ${KEY_CASES[i]}
        e2e_settle
        e2e_type "${LETTERS:i:1}"
    done
    e2e_settle
}

# Presses every key case in one go into the control named; the program must live on.
press_key_cases_into() {
    # shellcheck disable=SC2068 # each case splits into its keys
    e2e_key ${KEY_CASES[@]}
    e2e_settle
    e2e_log "ok: $1"
}

e2e_start_x
e2e_copy_program
e2e_start_program

# The cell editor of the record editor's grid, on a new record: every key case between letters.
e2e_focus "$main_window"
e2e_key ctrl+a
editor=$(e2e_await_window 20 "the record editor" e2e_window_named '^Добавление записей$')
e2e_focus "$editor"
e2e_click "$editor" "${EDITOR_GRID_ROW1[@]}"
e2e_key Insert
e2e_type "K"
press_key_cases_between_letters
e2e_key Return
e2e_click "$editor" "${EDITOR_POST[@]}"
title="K${LETTERS:0:${#KEY_CASES[@]}}"
posted() { [ "$(e2e_sql "SELECT count(*) FROM Films WHERE Name = '$title'")" = 1 ]; }
e2e_wait 20 "the title \"$title\" in the catalogue file" posted
e2e_log "ok: cell editor kept \"$title\" through ${#KEY_CASES[@]} key cases"

# The other controls that take keys: each gets every key case.
e2e_click "$editor" "${EDITOR_GENRE[@]}"
press_key_cases_into "record editor, genre"
e2e_click "$editor" "${EDITOR_INFO[@]}"
press_key_cases_into "record editor, description"
# The middle button pastes the X selection, which nobody owns here.
e2e_click "$editor" "${EDITOR_INFO[@]}" 2
e2e_click "$editor" "${EDITOR_GENRE[@]}" 2
e2e_settle
e2e_log "ok: middle-button paste of an empty selection into the genre and the description"

e2e_focus "$main_window"
e2e_click_main "${SEARCH_BOX[@]}"
press_key_cases_into "main window, search box"
e2e_click_main "${TITLE_LIST_ROW1[@]}"
press_key_cases_into "main window, title list"

e2e_key ctrl+f
filter=$(e2e_await_window 20 "the genre filter window" e2e_window_of_size 174x72)
e2e_focus "$filter"
e2e_click "$filter" "${FILTER_GENRE[@]}"
press_key_cases_into "genre filter, combo box"
e2e_click "$filter" "${FILTER_CANCEL[@]}"
e2e_wait 20 "the filter window to close" e2e_window_gone "$filter"

e2e_stop_program
[ "$(e2e_sql "PRAGMA integrity_check")" = ok ] || e2e_fail "integrity check of the catalogue"
e2e_log "passed"
