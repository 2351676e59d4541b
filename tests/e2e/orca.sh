#!/usr/bin/env bash
# What a blind user hears: the program under the screen reader Orca itself, with a window manager
# (openbox: without one no window gets the keyboard focus and Orca says nothing) and
# speech-dispatcher speaking through espeak-ng into libao's null output (there is no sound card).
# Keys are real key presses (xdotool); what Orca said is read back from its debug log, whose
# "SPEECH OUTPUT:" lines are the utterances. Every step waits for the speech it expects, with a
# deadline: Orca lags behind the keys on a loaded machine.
set -euo pipefail

# A D-Bus session of our own, so that the accessibility bus, Orca and the program are this test's.
if [ -z "${E2E_IN_SESSION:-}" ]; then
    exec env E2E_IN_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

E2E_NAME=orca
# shellcheck source=tests/e2e/harness.sh
source "$(dirname "$0")/harness.sh"
readonly HERE=$(cd "$(dirname "$0")" && pwd)
readonly SPEECH_WAIT=25 # seconds Orca may take to say what a step expects

for tool in orca speech-dispatcher openbox /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh)"
done
[ -e /usr/lib/speech-dispatcher-modules/sd_espeak-ng ] ||
    e2e_fail "speech-dispatcher's espeak-ng module is not installed (scripts/install-deps.sh)"

# shellcheck source=tests/e2e/orca/session.sh
source "$HERE/orca/session.sh"
trap stop_session EXIT

# --- what Orca said ---------------------------------------------------------------------------

speech_mark=0
# Utterances are looked for among those Orca spoke after the last mark.
mark_speech() { speech_mark=$(stat -c %s "$orca_log"); }
said_since_mark() {
    tail -c +$((speech_mark + 1)) "$orca_log" | sed -n "s/.*SPEECH OUTPUT: '\(.*\)'.*/\1/p"
}

# expect_said TEXT CONTEXT: Orca says TEXT (as part of an utterance) after the mark.
expect_said() {
    local text=$1 context=$2
    heard() { said_since_mark | grep -qF -- "$text"; }
    e2e_wait "$SPEECH_WAIT" "Orca to say \"$text\" ($context); it said: $(said_since_mark | tr '\n' '|')" heard
    e2e_log "ok: $context: Orca said \"$text\""
}

# expect_said_once TEXT CONTEXT: Orca says TEXT, and once only (as a whole utterance or its start).
expect_said_once() {
    local text=$1 context=$2 times
    expect_said "$text" "$context"
    speech_settles
    times=$(said_since_mark | grep -cF -- "$text" || true)
    ((times == 1)) ||
        e2e_fail "$context: Orca said \"$text\" $times times: $(said_since_mark | tr '\n' '|')"
}

# expect_not_said TEXT CONTEXT: once Orca is silent, nothing it said since the mark holds TEXT.
expect_not_said() {
    speech_settles
    if said_since_mark | grep -qF -- "$1"; then
        e2e_fail "$2: Orca said \"$1\": $(said_since_mark | tr '\n' '|')"
    fi
    e2e_log "ok: $2: Orca did not say \"$1\""
}

# --- the journey ------------------------------------------------------------------------------

e2e_start_x
e2e_copy_program
e2e_start_accessibility_bus
start_window_manager
start_speech
start_orca
E2E_SESSION_BUS=1
E2E_PROGRAM_ENV=(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1)
mark_speech
e2e_start_program
mapfile -t titles < <(e2e_sql 'SELECT Name FROM Films ORDER BY Name__key, rowid')
films=${#titles[@]}

# The window opens with the title list focused: its first film is said, and not that the list
# is browsing, which it always is unless a record is edited.
expect_said "${titles[0]}" "the main window opened"

# A move in the list is said by the list itself, once.
mark_speech
e2e_key Down
expect_said_once "${titles[1]}" "Down in the title list"
speech_mark=0
expect_not_said "просмотр" "the window opened and Down in the title list"

# The title search moves the list while the focus stays in the search box: the film found is said.
e2e_click_main "${SEARCH_BOX[@]}"
speech_settles
mark_speech
e2e_type "Ге"
expect_said_once "Генерал" "typing \"Ге\" in the search box"

# Orca's "read status bar" (Orca+KP_Enter twice) says the record count.
mark_speech
e2e_key Insert+KP_Enter Insert+KP_Enter
expect_said "Всего записей: $films" "read status bar"

# The genre filter, from the main window where the search box has the focus: how many films are
# left and the first of them.
e2e_focus "$main_window"
mark_speech
e2e_key ctrl+f
filter=$(e2e_await_window 20 "the filter window" e2e_window_of_size 174x72)
expect_said "Фильтр по жанру" "the filter window opened"
# The genre is chosen from the box's list (Down goes through it: "драма", then "комедия").
e2e_key Down Down
e2e_key Tab
# As a listener does, the step waits until Orca has said all before it: a reader that lags far
# behind drops the announcements of objects without the focus once a window change comes.
speech_settles
mark_speech
e2e_key space
e2e_wait 20 "the filter window to close" e2e_window_gone "$filter"
expect_said "Фильмов в списке: 2. Генерал" "the filter for \"комедия\""

# The same command lifts the filter again.
e2e_focus "$main_window"
speech_settles
mark_speech
e2e_key ctrl+f
expect_said "Фильтр снят. Фильмов в списке: $films. ${titles[0]}" "the filter lifted"


# The about window, from the help menu (opened by a click: Orca takes Alt pressed alone for
# itself): its version and description are read as it opens.
e2e_focus "$main_window"
e2e_click "$main_window" 134 9
e2e_settle
e2e_key Down
e2e_settle
mark_speech
e2e_key Down Return
about=$(e2e_await_window 20 "the about window" e2e_window_of_size 302x202)
expect_said "Версия 1.0" "the about window opened"
expect_said "Cinodex — каталог фильмов" "the about window opened"
e2e_focus "$about"
e2e_key Tab space
e2e_wait 20 "the about window to close" e2e_window_gone "$about"

# The record editor. From its list to the media name, then the import button by Tab: said with
# its name and explanation; Space opens the picture dialog, Esc closes it again.
mark_speech
e2e_key ctrl+a
editor=$(e2e_await_window 20 "the record editor" e2e_window_named '^Добавление записей$')
expect_said "Добавление записей" "the record editor opened"
# Its list has the focus and says each move itself.
mark_speech
e2e_key Down Down
expect_said_once "${titles[2]}" "Down twice in the editor's list"
e2e_key ctrl+Tab Tab Tab
mark_speech
e2e_key Tab
expect_said "Импортировать изображение" "Tab to the import button"
expect_said "Скопировать файл BMP" "Tab to the import button"
e2e_key space
dialog=$(e2e_await_window 20 "the picture dialog" e2e_modal_named .)
e2e_key Escape
e2e_wait 20 "the picture dialog to close" e2e_window_gone "$dialog"

# The navigator's buttons move the record while the focus stays on them: the film is said.
mark_speech
e2e_key Tab
expect_said "Перейти в начало" "Tab to the navigator"
mark_speech
e2e_key space
expect_said_once "${titles[0]}" "the navigator's first button"
# The first and prior buttons are disabled at the first record: the focus went on to "next".
mark_speech
e2e_key space
expect_said_once "${titles[1]}" "the navigator's next button"

# Deleting the current record: the film that takes its place is said, and that one was deleted.
e2e_key Tab Tab Tab
speech_settles
mark_speech
e2e_key space
confirm=$(e2e_await_window 20 "the confirmation box" e2e_modal_named '^Confirm$')
e2e_key Return
e2e_wait 20 "the confirmation box to close" e2e_window_gone "$confirm"
expect_said "Запись удалена. ${titles[2]}" "deleting \"${titles[1]}\""

e2e_stop_program
