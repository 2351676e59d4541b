#!/usr/bin/env bash
# Journeys a user makes, through the built program under a private X server with real key presses
# and clicks; the results are read back from the catalogue file and the exported files.
#
#     journeys.sh search | add-film | filter | export | in-place-copy | pictures | russian-order
set -euo pipefail
journey=${1:?which journey}
E2E_NAME="journey-$journey"
# shellcheck source=tests/e2e/harness.sh
source "$(dirname "$0")/harness.sh"

# Types TEXT into the search box after clearing it.
search_for() {
    e2e_focus "$main_window"
    e2e_click_main "${SEARCH_BOX[@]}"
    e2e_retype "$1"
}

# answer_box TITLE-REGEX KEY: waits for the modal box, answers it with KEY, waits for it to go.
answer_box() {
    local box
    box=$(e2e_await_window 20 "the modal box \"$1\"" e2e_modal_named "$1")
    e2e_focus "$box"
    e2e_key "$2"
    e2e_wait 20 "the box \"$1\" to close" e2e_window_gone "$box"
}

open_editor() {
    e2e_focus "$main_window"
    e2e_key ctrl+a
    e2e_await_window 20 "the record editor" e2e_window_named '^Добавление записей$'
}

# --- journeys ---------------------------------------------------------------------------------

# Typing into the search box moves the catalogue to the first title not smaller than the text,
# the first letter taken as a capital; a text after every title gives the last film. Then the
# help command.
journey_search() {
    e2e_start_program
    local cases=(
        "Мет|Метрополис"
        "малыш|Малыш"
        "Зн|Знак Зорро"
        "2|20 000 льё под водой"
        "Я|Человек с киноаппаратом"
        "б|Большое ограбление поезда"
    )
    local entry
    for entry in "${cases[@]}"; do
        search_for "${entry%%|*}"
        e2e_expect_title "${entry#*|}" "search for \"${entry%%|*}\""
    done

    # F1 asks the desktop to open the help page beside the program.
    e2e_focus "$main_window"
    e2e_key F1
    help_opened() { grep -q "$e2e_dir/app/help/index.htm" "$e2e_dir/opened.txt" 2>/dev/null; }
    e2e_wait 20 "the help page to be opened" help_opened
    e2e_log "ok: F1 opened $(cat "$e2e_dir/opened.txt")"
    e2e_stop_program
}

# A film whose title has capitals and spaces in the middle, typed into the editor's grid, with
# genre, media name and a two-line description typed into its fields, posted with the
# navigator; it is in the catalogue file, and found again by a title search after a restart.
journey_add_film() {
    local title="Тайна Острова Sirius" genre="драма" media="nautilus"
    e2e_start_program
    local editor
    editor=$(open_editor)
    e2e_focus "$editor"
    e2e_click "$editor" "${EDITOR_GRID_ROW1[@]}"
    e2e_key Insert
    e2e_type "$title"
    e2e_click "$editor" "${EDITOR_GENRE[@]}"
    e2e_type "$genre"
    e2e_click "$editor" "${EDITOR_INFO[@]}"
    e2e_type "Первая строка"
    e2e_key Return
    e2e_type "Вторая строка"
    e2e_click "$editor" "${EDITOR_MEDIA[@]}"
    e2e_type "$media"
    e2e_click "$editor" "${EDITOR_POST[@]}"
    e2e_settle

    posted() {
        [ "$(e2e_sql "SELECT Ganre || '|' || Img || '|' || replace(Info, char(13), '')
                      FROM Films WHERE Name = '$title'")" = "$genre|$media|Первая строка
Вторая строка" ]
    }
    e2e_wait 20 "the new film in the catalogue file" posted
    e2e_log "ok: posted \"$title\" to the catalogue file"
    e2e_expect_title "$title" "current film after the post"
    e2e_stop_program

    [ "$(e2e_sql "SELECT count(*) FROM Films")" = 12 ] || e2e_fail "the catalogue should hold 12 films"
    [ "$(e2e_sql "PRAGMA integrity_check")" = ok ] || e2e_fail "integrity check of the catalogue"

    e2e_start_program
    search_for "тайна"
    e2e_expect_title "$title" "search for the new film after a restart"

    # Deleting it asks first: Esc keeps the film, Enter (OK) deletes it.
    editor=$(open_editor)
    local answer
    for answer in Escape Return; do
        e2e_focus "$editor"
        e2e_click "$editor" "${EDITOR_DELETE[@]}"
        answer_box "^Confirm$" "$answer"
    done
    deleted() { [ "$(e2e_sql "SELECT count(*) FROM Films WHERE Name = '$title'")" = 0 ]; }
    e2e_wait 20 "the film deleted from the catalogue file" deleted
    e2e_log "ok: kept by Esc at the question, deleted by Enter"
    e2e_stop_program
    [ "$(e2e_sql "SELECT count(*) FROM Films")" = 11 ] || e2e_fail "the catalogue should hold 11 films again"
}

# The filter window narrows the list to one genre: its first film is current, the list moves
# only between the genre's films, and the filter command lifts the filter again.
journey_filter() {
    e2e_start_program
    e2e_focus "$main_window"
    e2e_key ctrl+f
    local filter
    filter=$(e2e_await_window 20 "the genre filter window" e2e_window_of_size 174x72)
    e2e_focus "$filter"
    e2e_click "$filter" "${FILTER_GENRE[@]}"
    e2e_retype "комедия"
    e2e_click "$filter" "${FILTER_APPLY[@]}"
    e2e_wait 20 "the filter window to close" e2e_window_gone "$filter"
    e2e_expect_title "Генерал" "first comedy after the filter"

    e2e_focus "$main_window"
    e2e_click_main "${TITLE_LIST_ROW1[@]}"
    e2e_key Down
    e2e_expect_title "Малыш" "next film in the filtered list"
    e2e_click_main "${TITLE_LIST_ROW1[@]}"
    e2e_key Down Down Down
    e2e_expect_title "Малыш" "the filtered list ends at its last comedy"

    e2e_focus "$main_window"
    e2e_key ctrl+f
    e2e_settle
    [ -z "$(e2e_window_of_size 174x72)" ] || e2e_fail "the filter command opened the window instead of lifting the filter"
    e2e_expect_title "20 000 льё под водой" "first film once the filter is lifted"
    e2e_stop_program
}

# F5 saves the current film's description: the save dialog offers the title as the file name,
# adds ".txt" to a name without one, and the file holds the description in Windows-1251 with
# CR LF line breaks and nothing added.
journey_export() {
    e2e_start_program
    search_for "Малыш"
    e2e_expect_title "Малыш" "search before the export"

    local expected="$e2e_dir/expected.txt"
    e2e_sql "SELECT writefile('$expected.utf8',
               replace(replace(replace(Info, char(13) || char(10), char(10)), char(13), char(10)),
                       char(10), char(13) || char(10)))
             FROM Films WHERE Name = 'Малыш'" >/dev/null
    iconv -f UTF-8 -t CP1251 "$expected.utf8" >"$expected"
    [ -s "$expected" ] || e2e_fail "the sample film has no description to export"

    e2e_focus "$main_window"
    e2e_key F5
    local dialog
    dialog=$(e2e_await_window 20 "the save dialog" e2e_window_named "^${SAVE_DIALOG_TITLE}Малыш$")
    e2e_focus "$dialog"
    e2e_retype "$e2e_dir/out/kid"
    e2e_key Return
    e2e_wait 20 "the save dialog to close" e2e_window_gone "$dialog"
    e2e_wait 20 "the exported file" test -s "$e2e_dir/out/kid.txt"
    e2e_settle
    cmp "$expected" "$e2e_dir/out/kid.txt" ||
        e2e_fail "the exported bytes differ from the description in Windows-1251 with CR LF"
    e2e_log "ok: exported $(stat -c %s "$e2e_dir/out/kid.txt") bytes in Windows-1251"

    # A file that cannot be created: an error box under the program's title (its file name),
    # nothing written, and the program goes on.
    e2e_focus "$main_window"
    e2e_key F5
    dialog=$(e2e_await_window 20 "the save dialog" e2e_window_named "^${SAVE_DIALOG_TITLE}Малыш$")
    e2e_focus "$dialog"
    e2e_retype "$e2e_dir/out/missing/kid"
    e2e_key Return
    answer_box "^cinodex$" Return
    e2e_wait 20 "the save dialog to close" e2e_window_gone "$dialog"
    [ ! -e "$e2e_dir/out/missing" ] || e2e_fail "the failed export wrote something"
    [ -z "$(e2e_modal_windows)" ] || e2e_fail "a box is still open after the failed export"
    e2e_expect_title "Малыш" "current film after the failed export"

    # A name too long for the folder: a box says so over the dialog, which stays open.
    e2e_focus "$main_window"
    e2e_key F5
    dialog=$(e2e_await_window 20 "the save dialog" e2e_window_named "^${SAVE_DIALOG_TITLE}Малыш$")
    e2e_focus "$dialog"
    e2e_retype "$e2e_dir/out/$(printf 'a%.0s' {1..300})"
    e2e_key Return
    local box
    box=$(e2e_await_window 20 "a box about the long name" other_modal "$dialog")
    e2e_focus "$box"
    e2e_key Return
    e2e_wait 20 "the box about the long name to close" e2e_window_gone "$box"
    e2e_window_gone "$dialog" && e2e_fail "the save dialog closed on a name too long"
    e2e_focus "$dialog"
    e2e_key Escape
    e2e_wait 20 "the save dialog to close" e2e_window_gone "$dialog"
    local written=("$e2e_dir"/out/*)
    [ "${written[*]}" = "$e2e_dir/out/kid.txt" ] || e2e_fail "an export wrote another file: ${written[*]}"
    e2e_log "ok: a name too long is explained and the dialog stays open"
    e2e_stop_program
}

# With the program running, the catalogue is copied out, the copy changed by another SQLite
# program and copied back in place (same file, same write generation). An edit posted in the
# record editor is then refused with one error box: nothing is written, the other program's
# change is kept, and the file stays sound, also after the program has closed.
journey_in_place_copy() {
    e2e_start_program
    local catalogue copy="$e2e_dir/b.db"
    catalogue=$(e2e_catalogue)
    cp "$catalogue" "$copy"
    sqlite3 "$copy" "UPDATE Films SET Ganre = 'FROM-BACKUP' WHERE rowid = 3"
    cp "$copy" "$catalogue" # in place: the same file, other bytes
    e2e_log "ok: a changed copy written over the catalogue in place"

    local editor
    editor=$(open_editor)
    e2e_focus "$editor"
    e2e_click "$editor" "${EDITOR_GRID_ROW1[@]}"
    e2e_click "$editor" "${EDITOR_INFO[@]}"
    e2e_type "Правка"
    e2e_click "$editor" "${EDITOR_POST[@]}"
    local box modals
    box=$(e2e_await_window 20 "the error box" other_modal "$editor")
    e2e_settle
    mapfile -t modals < <(e2e_modal_windows | grep -vx "$editor")
    ((${#modals[@]} == 1)) || e2e_fail "one box expected, open: $(e2e_window_names "${modals[@]}")"
    e2e_focus "$box"
    e2e_key Return
    e2e_wait 20 "the error box to close" e2e_window_gone "$box"
    e2e_settle
    if other_modal "$editor" >/dev/null; then
        e2e_fail "another box after the first: $(e2e_window_names "$(other_modal "$editor")")"
    fi
    e2e_log "ok: the post was refused with one box"

    kept() {
        [ "$(e2e_sql "SELECT Ganre FROM Films WHERE rowid = 3")" = FROM-BACKUP ] &&
            [ "$(e2e_sql "SELECT count(*) FROM Films WHERE Info LIKE '%Правка%'")" = 0 ] &&
            [ "$(e2e_sql "PRAGMA integrity_check")" = ok ]
    }
    kept || e2e_fail "the refused post changed the catalogue, or it is damaged"
    # The edit is given up (the navigator's cancel button, 9th) and the program closed.
    e2e_focus "$editor"
    e2e_click "$editor" "${EDITOR_CANCEL[@]}"
    e2e_settle
    e2e_stop_program
    kept || e2e_fail "closing changed the catalogue, or it is damaged"
    e2e_log "ok: the other program's change kept, integrity check ok"
}

# Points of the main window's client area the pictures journey reads back.
readonly PICTURE_AREA=(472 40 233 209)
readonly VIDEO_PANEL=(472 256 233 161) # its raised frame shows while it does
readonly PLAY_BUTTON=(123 2 41 25)
readonly BACKGROUND=(468 60 2 300) # between the description and the picture

# What the main window shows of the current film's picture and clip, in words: the picture
# shown or "no picture", the video panel shown or hidden, the play command on or off (its tool
# button's look, against the looks it had when known to be on and off).
media_state() {
    local background picture panel button
    background=$(e2e_main_region "${BACKGROUND[@]}")
    [ "${background%% *}" = 1 ] || e2e_fail "the window's background is not one colour: $background"
    background=$(cut -d' ' -f2 <<<"$background")
    picture=$(e2e_main_region "${PICTURE_AREA[@]}")
    panel=$(e2e_main_region "${VIDEO_PANEL[@]}")
    button=$(e2e_main_region "${PLAY_BUTTON[@]}" | cut -d' ' -f3)
    local words=()
    if [ "$picture" = "1 $background $(cut -d' ' -f3 <<<"$picture")" ]; then
        words+=("no picture")
    else
        words+=("picture $(cut -d' ' -f3 <<<"$picture")")
    fi
    if [ "${panel%% *}" = 1 ] && [ "$(cut -d' ' -f2 <<<"$panel")" = "$background" ]; then
        words+=("panel hidden")
    else
        words+=("panel shown")
    fi
    case "$button" in
    "$play_on") words+=("play on") ;;
    "$play_off") words+=("play off") ;;
    *) words+=("play button unknown ($button)") ;;
    esac
    local IFS=,
    echo "${words[*]}"
}

# media_state's words with the picture's digest left out.
without_digest() {
    local first=${1%%,*}
    [ "${first%% *}" != picture ] || first=picture
    echo "$first,${1#*,}"
}

# await_media STATE WHAT: waits until the window shows STATE (media_state's words; "picture"
# without its digest stands for any picture); the screen follows the program's painting a little
# later.
await_media() {
    # The mouse rests away from the tool buttons, which look different under it.
    e2e_input "mouse away" mousemove --window "$main_window" 300 300
    e2e_settle
    local deadline=$((SECONDS + 10)) shown
    until shown=$(media_state) && { [ "$shown" = "$1" ] || [ "$(without_digest "$shown")" = "$1" ]; }; do
        ((SECONDS < deadline)) || e2e_fail "$2: the window shows \"$shown\", expected \"$1\""
        sleep 0.1
    done
}

# expect_media KEY TITLE STATE: KEY pressed in the title list makes TITLE current, and the
# window shows STATE with no box open.
expect_media() {
    e2e_key "$1"
    e2e_expect_title "$2" "$1 in the title list"
    await_media "$3" "\"$2\""
    local modals
    mapfile -t modals < <(e2e_modal_windows)
    ((${#modals[@]} == 0)) || e2e_fail "\"$2\": a box is open: $(e2e_window_names "${modals[@]}")"
    e2e_log "ok: \"$2\" -> $3, no box"
}

# A picture file that cannot be opened or read (no read permission, a folder, a pipe, no bytes)
# is no error: no box, the picture area cleared, the film's clip deciding the play command. A
# file that is there but no bitmap brings the box "Bitmap image is not valid." and leaves the
# picture and the play command as they were.
journey_pictures() {
    # Up from the last title each film is met in turn; the first three have a clip.
    local img="$e2e_dir/app/base/img"
    chmod 000 "$img/moon.bmp"                             # Путешествие на Луну, clip
    rm "$img/nanook.bmp" && mkdir "$img/nanook.bmp"       # Нанук с Севера
    cp "$img/camera.avi" "$img/nanook.avi"                # ... given a clip
    rm "$img/metropolis.bmp" && mkfifo "$img/metropolis.bmp" # Метрополис, clip
    : >"$img/kid.bmp"                                     # Малыш, no clip
    echo "A film's picture, they said." >"$img/general.bmp" # Генерал, no clip
    if [ "$(id -u)" = 0 ]; then
        # Root reads every file whatever its permissions: the program runs without that power.
        E2E_PROGRAM_PREFIX=(setpriv "--inh-caps=-dac_override,-dac_read_search"
            "--bounding-set=-dac_override,-dac_read_search")
    fi
    if "${E2E_PROGRAM_PREFIX[@]}" cat "$img/moon.bmp" >/dev/null 2>&1; then
        e2e_fail "the program could read a file without read permission"
    fi

    e2e_start_program
    # The first film has a picture and no clip, the last (the camera film) both.
    e2e_input "mouse away" mousemove --window "$main_window" 300 300
    e2e_settle
    play_off=$(e2e_main_region "${PLAY_BUTTON[@]}" | cut -d' ' -f3)
    play_on=""
    e2e_click_main "${TITLE_LIST_ROW1[@]}"
    e2e_key End
    e2e_input "mouse away" mousemove --window "$main_window" 300 300
    e2e_settle
    play_on=$(e2e_main_region "${PLAY_BUTTON[@]}" | cut -d' ' -f3)
    [ "$play_on" != "$play_off" ] || e2e_fail "the play button looks the same on and off"
    e2e_expect_title "Человек с киноаппаратом" "End in the title list"
    await_media "picture,panel hidden,play on" "the camera film"
    local camera
    camera=$(media_state)
    e2e_click_main 143 14 # the play button (it takes no focus)
    await_media "picture,panel shown,play off" "playing the clip"
    e2e_log "ok: the camera film's clip plays"

    # The clip plays on while each film's own clip offers the command again.
    expect_media Up "Путешествие на Луну" "no picture,panel shown,play on"
    expect_media Up "Нанук с Севера" "no picture,panel shown,play on"
    expect_media Up "Метрополис" "no picture,panel shown,play on"
    # No clip either: the panel closes.
    expect_media Up "Малыш" "no picture,panel hidden,play off"

    # A damaged picture: the box, and the previous film's picture and command stay.
    e2e_key End
    e2e_expect_title "Человек с киноаппаратом" "End in the title list"
    await_media "$camera" "the camera film again"
    search_for "Генерал"
    answer_box "^cinodex$" Return
    await_media "$camera" "after the damaged picture's box"
    e2e_expect_title "Генерал" "the damaged picture's film is current"
    e2e_log "ok: a damaged picture brings the box and keeps the previous picture and command"
    e2e_stop_program
}

# other_modal WINDOW: a modal box of the program other than WINDOW.
other_modal() {
    local window
    for window in $(e2e_modal_windows); do
        if [ "$window" != "$1" ]; then
            echo "$window"
            return 0
        fi
    done
    return 1
}

# A catalogue of awkward titles in place of the sample: Ё and Е words in both letter cases,
# Latin and digits. Typed as most people type it, "ежик" lands on "Ёжик в тумане": Ё is taken as
# Е and letter case is ignored, as in every other place the catalogue's order is used.
journey_russian_order() {
    : "${CINODEX_TOOL:?the built cinodex-catalogue}"
    printf 'title,genre\n%s\n' "Езда,Драма" "Ёжик в тумане,Мультфильм" "Елена,Драма" \
        "ёлка,Комедия" "ЁЛКИ,Комедия" "Ежевика,Драма" "Latin,Drama" "2046,Drama" \
        "9 рота,Драма" >"$e2e_dir/awkward.csv"
    rm -rf "$e2e_dir/app/base/Films.db" "$e2e_dir/new"
    "$CINODEX_TOOL" import --new "$e2e_dir/new" "$e2e_dir/awkward.csv" >>"$e2e_dir/tool.log" 2>&1 ||
        e2e_fail "cannot make the catalogue of awkward titles: $(cat "$e2e_dir/tool.log")"
    mv "$e2e_dir/new/Films.db" "$e2e_dir/app/base/Films.db"
    e2e_start_program
    local cases=(
        "ежик|Ёжик в тумане"
        "ЁЖИК|Ёжик в тумане"
        "ежев|Ежевика"
        "елк|ёлка"
        "ез|Езда"
        "lat|Latin"
        "9|9 рота"
    )
    local entry
    for entry in "${cases[@]}"; do
        search_for "${entry%%|*}"
        e2e_expect_title "${entry#*|}" "search for \"${entry%%|*}\""
    done
    e2e_stop_program
}

e2e_start_x
e2e_copy_program
case "$journey" in
search) journey_search ;;
add-film) journey_add_film ;;
filter) journey_filter ;;
export) journey_export ;;
in-place-copy) journey_in_place_copy ;;
pictures) journey_pictures ;;
russian-order) journey_russian_order ;;
*) e2e_fail "unknown journey $journey" ;;
esac
e2e_log "passed"
