#!/usr/bin/env bash
# What a screen reader gets from the program, read from outside over AT-SPI as a reader reads it:
# the program runs under a private X server and a private D-Bus session with the accessibility
# bus; keys are real key presses (xdotool); screen_reader.py (Debian's python3 with pyatspi)
# reads the windows, lists and controls, and records the focus and selection events a reader
# announces from.
set -euo pipefail

# A D-Bus session of our own, so that the accessibility bus and what it sees are this test's.
if [ -z "${E2E_IN_SESSION:-}" ]; then
    exec env E2E_IN_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

E2E_NAME=screen-reader
# shellcheck source=tests/e2e/harness.sh
source "$(dirname "$0")/harness.sh"

readonly READER=(/usr/bin/python3 "$(dirname "$0")/screen_reader.py")
readonly MAIN_LIST="Список фильмов"
readonly EDITOR_LIST="Названия фильмов"
readonly EDITOR_TITLE="Добавление записей"

reader() { "${READER[@]}" "$@" 2>>"$e2e_dir/reader.log"; }

# Starts the accessibility bus on the private X server and a reader listening to it.
start_bus() {
    e2e_start_accessibility_bus
    "${READER[@]}" listen "$e2e_dir/events.log" 2>>"$e2e_dir/reader.log" &
    e2e_helper_pids+=($!)
    listening() { grep -q '^listening' "$e2e_dir/events.log" 2>/dev/null; }
    e2e_wait 20 "the reader to listen" listening
}

# The catalogue's titles in title order, as the lists must show them.
titles() { e2e_sql 'SELECT Name FROM Films ORDER BY Name__key, rowid'; }

# expect_list WINDOW LIST CURRENT CONTEXT: the list reports one item per record (and that readers
# should not walk them all), its items on screen are the titles in title order (the whole sample
# fits on screen), and the current film's item is the selected one.
expect_list() {
    local window=$1 list=$2 current=$3 context=$4 output count
    output=$(reader list "$window" "$list") || e2e_fail "$context: cannot read the list \"$list\""
    count=$(e2e_sql 'SELECT count(*) FROM Films')
    local header
    header=$(head -n 1 <<<"$output")
    [ "$header" = "count	$count	list	manages-descendants" ] ||
        e2e_fail "$context: \"$list\" reports \"$header\", expected a list of $count items that manages its descendants"
    local shown
    shown=$(tail -n +2 <<<"$output" | cut -f3)
    [ "$shown" = "$(titles)" ] ||
        e2e_fail "$context: the items of \"$list\" are"$'\n'"$shown"$'\n'"expected"$'\n'"$(titles)"
    local roles selected
    roles=$(tail -n +2 <<<"$output" | cut -f2 | sort -u)
    [ "$roles" = "list item" ] || e2e_fail "$context: the items of \"$list\" have the roles $roles"
    # Readers keep what they learnt of an item that is not transient, and ask less.
    ! tail -n +2 <<<"$output" | cut -f4 | grep -q transient ||
        e2e_fail "$context: the items of \"$list\" say they are transient"
    selected=$(tail -n +2 <<<"$output" | awk -F'\t' '$4 ~ /selected/ { print $3 }')
    [ "$selected" = "$current" ] ||
        e2e_fail "$context: the selected item of \"$list\" is \"$selected\", expected \"$current\""
    e2e_log "ok: $context: \"$list\" holds $count items, \"$current\" selected"
}

# Events are looked for among those recorded after the last mark_events.
events_seen=0
mark_events() { events_seen=$(wc -l <"$e2e_dir/events.log"); }
events_since_mark() { tail -n +$((events_seen + 1)) "$e2e_dir/events.log"; }

# expect_event TYPE TITLE CONTEXT: a reader was sent the event (focus:, or a state set) on the
# list item of that title.
expect_event() {
    local type=$1 title=$2 context=$3 detail=1
    [ "$type" != focus: ] || detail=0
    seen() { events_since_mark | grep -qF "$type	$detail	list item	$title	"; }
    e2e_wait 10 "$context: a \"$type\" event for \"$title\"" seen
    e2e_log "ok: $context: \"$type\" on \"$title\""
}

expect_focused() {
    local expected=$1 context=$2 focused
    focused=$(reader focused)
    [ "$focused" = "$expected" ] ||
        e2e_fail "$context: the focus is on \"$focused\", expected \"$expected\""
    e2e_log "ok: $context: focus on \"$focused\""
}

# expect_control WINDOW ROLE NAME [DESCRIPTION]: the window holds such a control.
expect_control() {
    local window=$1 role=$2 name=$3 controls
    controls=$(reader controls "$window")
    grep -qF -- "$role	$name	${4:-}" <<<"$controls" ||
        e2e_fail "no $role named \"$name\" in \"$window\"; it holds:"$'\n'"$controls"
}

# --- the journey ------------------------------------------------------------------------------

e2e_start_x
start_bus
e2e_copy_program
E2E_SESSION_BUS=1
E2E_PROGRAM_ENV=(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1)
# The splash window lives a quarter of a second: it is caught while it shows.
"${READER[@]}" watch-windows 15 >"$e2e_dir/windows-seen.log" 2>>"$e2e_dir/reader.log" &
e2e_helper_pids+=($!)
watching() { grep -q '^watching' "$e2e_dir/windows-seen.log"; }
e2e_wait 20 "the window watcher" watching
# The last film's description is long: a move to it tells readers no text of that length.
readonly LONG_TEXT=72000
sqlite3 -batch "$(e2e_catalogue)" "UPDATE Films SET Info = replace(hex(zeroblob($((LONG_TEXT / 6)))), '00', 'слово ')
    WHERE rowid = (SELECT rowid FROM Films ORDER BY Name__key DESC, rowid DESC LIMIT 1)"
e2e_start_program
mapfile -t all_titles < <(titles)
last=$((${#all_titles[@]} - 1))

# The main window: its list holds every title, the first one current and focused; its status
# bar is a status bar named by the record count.
windows=$(reader windows)
grep -qxF "frame	Cinodex" <<<"$windows" || e2e_fail "no frame \"Cinodex\"; windows:"$'\n'"$windows"
expect_control Cinodex "status bar" "Всего записей: ${#all_titles[@]}"
expect_list Cinodex "$MAIN_LIST" "${all_titles[0]}" "at start"
expect_focused "list item	${all_titles[0]}" "at start"

e2e_focus "$main_window"
mark_events
e2e_key Down
expect_event focus: "${all_titles[1]}" "Down in the title list"
# The move showed the new film in the fields bound to it. A reader handles every event before it
# speaks the move: a control that does not show (the hidden media name) tells nothing, one that
# shows tells its new text once (a deletion and an insertion at most), and none whose text the
# user is not in tells a caret move.
e2e_settle
texts_of_move=$(events_since_mark | grep '^object:text-' || true)
e2e_log "text events of the move:"$'\n'"$texts_of_move"
grep -qF "Имя изображения и видео" <<<"$texts_of_move" &&
    e2e_fail "the hidden media name edit told readers of its text:"$'\n'"$texts_of_move"
grep -q '^object:text-caret-moved' <<<"$texts_of_move" &&
    e2e_fail "a move in the list sent caret moves:"$'\n'"$texts_of_move"
repeated=$(cut -f1,3,4 <<<"$texts_of_move" | sort | uniq -d)
[ -z "$repeated" ] || e2e_fail "a control told the same change twice: $repeated"
grep -q $'^object:text-changed:insert\t[0-9]*\ttext\tОписание фильма' <<<"$texts_of_move" ||
    e2e_fail "the description shown did not tell its new text"
e2e_log "ok: one move told each shown field's new text once, hidden ones nothing"
expect_list Cinodex "$MAIN_LIST" "${all_titles[1]}" "after Down"
# The listener keeps the items' states it learnt: the events of the move changed them.
kept() { events_since_mark | awk -F'\t' -v type="$1" -v title="$2" '$1 == type && $4 == title { print $6 }' | tail -n 1; }
[ "$(kept focus: "${all_titles[1]}")" = "selected,focused,showing" ] ||
    e2e_fail "a reader keeps the new item's states as \"$(kept focus: "${all_titles[1]}")\""
[ "$(kept object:state-changed:selected "${all_titles[0]}")" = "showing" ] ||
    e2e_fail "a reader keeps the old item's states as \"$(kept object:state-changed:selected "${all_titles[0]}")\""
e2e_log "ok: a reader keeps the items' states as the move left them"
mark_events
e2e_key Next
expect_event focus: "${all_titles[last]}" "PageDown in the title list"
expect_list Cinodex "$MAIN_LIST" "${all_titles[last]}" "after PageDown"
e2e_settle
long_events=$(events_since_mark | awk -F'\t' '$1 ~ /^object:text-changed/ && $6 > 65536')
[ -z "$long_events" ] || e2e_fail "a move sent readers a long description in full:"$'\n'"$long_events"
e2e_log "ok: the move to a film with a long description sent no text of its length"

# The title search moves the list while the search box has the focus: the item is selected.
e2e_click_main "${SEARCH_BOX[@]}"
mark_events
e2e_retype "Мет"
e2e_settle
expect_event object:state-changed:selected "Метрополис" "search for \"Мет\""
# The list has no focus, so the film found is announced: a notice in the status bar shows.
announced() { events_since_mark | grep -qF "object:state-changed:showing	1	notification	Метрополис	"; }
e2e_wait 10 "the film found to be announced" announced
e2e_log "ok: the film found by the search is announced"
expect_list Cinodex "$MAIN_LIST" "Метрополис" "after the search"
selected=$(reader selected Cinodex "$MAIN_LIST") || e2e_fail "the list has no Selection interface"
[ "$selected" = "list item	Метрополис" ] || e2e_fail "the list's Selection reports \"$selected\""
e2e_log "ok: the list's Selection interface reports \"Метрополис\""

# Tab order of the main window, from the search box: the genre, the list (whose current item
# takes the focus; Ctrl+Tab leaves the list), the description, the search box again.
e2e_key Tab
expect_focused "text	Жанр" "Tab from the search box"
e2e_key Tab
expect_focused "list item	Метрополис" "Tab from the genre"
e2e_key ctrl+Tab
expect_focused "text	Описание фильма" "Ctrl+Tab from the title list"
e2e_key Tab
expect_focused "text	Поиск по названию" "Tab from the description"

# The record editor: a frame named by its caption whose list follows the same current film; a
# move there moves the main window's list, which tells its reader too.
e2e_key ctrl+a
editor=$(e2e_await_window 20 "the record editor" e2e_window_named "^$EDITOR_TITLE\$")
e2e_settle
expect_list "$EDITOR_TITLE" "$EDITOR_LIST" "Метрополис" "editor opened"
e2e_focus "$editor"
e2e_settle
expect_focused "list item	Метрополис" "the editor opened"
mark_events
e2e_click "$editor" "${EDITOR_GRID_ROW1[@]}"
e2e_settle
expect_event focus: "${all_titles[0]}" "click on the editor's first row"
expect_event object:state-changed:selected "${all_titles[0]}" "the main list after the click"
mark_events
e2e_key Down
expect_event focus: "${all_titles[1]}" "Down in the editor's list"
expect_list "$EDITOR_TITLE" "$EDITOR_LIST" "${all_titles[1]}" "after Down in the editor"
expect_list Cinodex "$MAIN_LIST" "${all_titles[1]}" "the main list after Down in the editor"
mark_events
e2e_key Next
expect_event focus: "${all_titles[last]}" "PageDown in the editor's list"
expect_list "$EDITOR_TITLE" "$EDITOR_LIST" "${all_titles[last]}" "after PageDown in the editor"

# Typing starts editing the title in place: the cell editor takes the focus under its name, and
# the current item tells the record's state. Esc twice drops the text and the edit.
state_of_current() { reader list "$EDITOR_TITLE" "$EDITOR_LIST" | awk -F'\t' '$4 ~ /selected/ { print $5 }'; }
# Browsing is what a list always does: the current item tells its state only while it is edited.
[ -z "$(state_of_current)" ] || e2e_fail "while browsing the current item's state is \"$(state_of_current)\""
mark_events
e2e_key F2
e2e_settle
focus_on_cell() { events_since_mark | grep -qF "focus:	0	text	Название фильма	"; }
e2e_wait 10 "the cell editor to be announced" focus_on_cell
e2e_type "Х"
e2e_settle
[ "$(state_of_current)" = "редактирование" ] || e2e_fail "while editing the current item's state is \"$(state_of_current)\""
e2e_key Escape Escape
e2e_settle
[ -z "$(state_of_current)" ] || e2e_fail "after Esc the current item's state is \"$(state_of_current)\""
e2e_log "ok: cell editor announced, record state told in the current item"

# Tab order of the editor: the list (Ctrl+Tab leaves it), the genre, the description, the media
# name, the navigator's buttons.
e2e_key ctrl+Tab
expect_focused "text	Жанр" "Ctrl+Tab from the editor's list"
e2e_key Tab
expect_focused "text	Описание" "Tab from the genre"
e2e_key Tab
expect_focused "text	Имя изображения/видео" "Tab from the description"
e2e_key Tab
expect_focused "push button	Импортировать изображение" "Tab from the media name"
expect_control "$EDITOR_TITLE" "push button" "Импортировать изображение" "Скопировать файл BMP в папку изображений под именем изображения этого фильма"
e2e_key Tab
expect_focused "push button	Перейти в начало" "Tab from the import button"

# The genre filter: a dialog with a named combo box whose edit holds the current text, and
# buttons named by their labels, reached by Tab.
e2e_focus "$main_window"
e2e_key ctrl+f
e2e_settle
windows=$(reader windows)
grep -qxF "dialog	Фильтр по жанру" <<<"$windows" ||
    e2e_fail "no dialog \"Фильтр по жанру\"; windows:"$'\n'"$windows"
combo=$(reader combo "Фильтр по жанру" "Жанр")
[ "$combo" = "combo box	Жанр	Выберите жанр:" ] || e2e_fail "the genre box reads \"$combo\""
expect_control "Фильтр по жанру" "push button" "Фильтр"
expect_control "Фильтр по жанру" "push button" "Отмена"
filter=$(e2e_await_window 10 "the filter window" e2e_window_of_size 174x72)
e2e_focus "$filter"
e2e_key Tab
expect_focused "push button	Фильтр" "Tab from the genre box"
e2e_key Tab
expect_focused "push button	Отмена" "Tab from \"Фильтр\""
e2e_key space
e2e_wait 10 "the filter window to close" e2e_window_gone "$filter"
e2e_log "ok: genre filter window"

# The about window, opened from the menu by keyboard (Alt, then the last menu): a dialog whose
# "OK" is reached by Tab and closes it with Space.
e2e_focus "$main_window"
e2e_settle
e2e_key alt
e2e_settle
expect_focused "menu bar	Главное меню" "Alt alone"
e2e_key Left
e2e_settle
e2e_key Down
e2e_settle
e2e_key Down Return
about=$(e2e_await_window 10 "the about window" e2e_window_of_size 302x202)
e2e_settle
expect_control "О программе" "push button" "OK" "Закрыть окно"
e2e_focus "$about"
e2e_settle
expect_focused "push button	OK" "the about window opened"
e2e_key space
e2e_wait 10 "the about window to close" e2e_window_gone "$about"

# Every window the program has shown is a frame or a dialog with a name.
windows=$(grep -v '^watching' "$e2e_dir/windows-seen.log" | sort -u - <(reader windows))
for expected in "frame	Cinodex" "frame	$EDITOR_TITLE" "dialog	Фильтр по жанру" "dialog	О программе" \
    "frame	Заставка Cinodex"; do
    grep -qxF "$expected" <<<"$windows" || e2e_fail "no \"$expected\" among the windows:"$'\n'"$windows"
done
e2e_log "ok: windows: $(tr '\n\t' '; ' <<<"$windows")"

e2e_stop_program
