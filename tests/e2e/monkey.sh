#!/usr/bin/env bash
# A monkey test: random key presses (Latin and Russian letters, modifiers alone and combined,
# Tab, Enter, Escape, arrows, function keys) and clicks over every window of the program, for a
# bounded time. Every modal box that appears is answered. It passes when the program still runs
# at the end, every box could be answered, the program ends normally by its exit shortcut and
# the catalogue passes SQLite's integrity check.
#
#     monkey.sh [--seconds N] [--seed N]
#
# The seed is printed at the start; the same seed replays the same choices (the program's timing
# may still differ a little). CINODEX_MONKEY_SECONDS and CINODEX_MONKEY_SEED set the defaults.
# Keys and clicks that end the program are never chosen: Alt+F4, the exit tool button and the
# "Файл" menu that holds the exit command.
set -euo pipefail
E2E_NAME=monkey
# shellcheck source=tests/e2e/harness.sh
source "$(dirname "$0")/harness.sh"

usage_error() {
    echo "monkey.sh: $1 (usage: monkey.sh [--seconds N] [--seed N])" >&2
    exit 2
}

seconds=${CINODEX_MONKEY_SECONDS:-40}
seed=${CINODEX_MONKEY_SEED:-$(((RANDOM << 15) | RANDOM))}
while (($#)); do
    case "$1" in
    --seconds)
        seconds=${2:-}
        shift 2 || shift
        ;;
    --seed)
        seed=${2:-}
        shift 2 || shift
        ;;
    *) usage_error "unknown argument $1" ;;
    esac
done
[[ "$seconds" =~ ^[0-9]+$ && "$seed" =~ ^[0-9]+$ ]] || usage_error "--seconds and --seed take whole numbers"

# --- what the monkey presses ------------------------------------------------------------------

readonly LATIN=abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ
readonly RUSSIAN=абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ
readonly OTHER_CHARACTERS="0123456789 .,-'\"*?:/\\<>|_()"
readonly SINGLE_KEYS=(
    Tab shift+Tab Return KP_Enter Escape BackSpace Delete Insert space
    Up Down Left Right Home End Prior Next ctrl+Home ctrl+End
    F1 F2 F3 F5 F6 F7 F8 F9 F10 F11 F12
    Shift_L Shift_R Control_L Control_R Alt_L Alt_R Super_L Caps_Lock ISO_Level3_Shift
    ctrl+shift ctrl+alt alt+shift super+shift
    ctrl+a ctrl+f ctrl+c ctrl+v ctrl+x ctrl+z ctrl+shift+z ctrl+y ctrl+Delete ctrl+Insert
    shift+Insert shift+Delete alt+Down alt+Up shift+Home shift+End ctrl+Left ctrl+Right
    ctrl+F3 shift+F3 alt+F3 alt+F5 ctrl+F5 shift+F5 super+a alt+a ctrl+Return shift+Return
)

# Sets `pick` to a random whole number from 0 to $1 - 1. Only the main shell draws numbers
# (a subshell would draw from a copy), so the sequence follows the seed.
pick() { pick=$((RANDOM % $1)); }

random_text() {
    local length alphabet
    pick 6
    length=$((pick + 1))
    text=""
    while ((${#text} < length)); do
        pick 10
        if ((pick < 4)); then alphabet=$LATIN; elif ((pick < 8)); then alphabet=$RUSSIAN; else alphabet=$OTHER_CHARACTERS; fi
        pick ${#alphabet}
        text+=${alphabet:pick:1}
    done
}

# --- the program's windows, looked at after every step -----------------------------------------

targets=() # the program's own windows now visible
modals=()  # modal boxes and dialogs now open
menus=()   # open menus and drop-down lists
declare -A window_kinds=() # window -> main, editor, filter, about, modal, menu or other

# Sets `kind` for a window, looked up once: a window keeps its kind while it exists.
classify_window() {
    local window=$1 properties size
    kind=${window_kinds[$window]:-}
    [ -z "$kind" ] || return 0
    properties=$(xprop -id "$window" _NET_WM_STATE _NET_WM_WINDOW_TYPE WM_NAME 2>/dev/null) || return 1
    if [ "$window" = "$main_window" ]; then
        kind=main
    elif [[ "$properties" == *_NET_WM_STATE_MODAL* ]]; then
        kind=modal
    elif [[ "$properties" =~ _NET_WM_WINDOW_TYPE_(DROPDOWN_MENU|POPUP_MENU|COMBO) ]]; then
        kind=menu
    elif [[ "$properties" == *'"Добавление записей"'* ]]; then
        kind=editor
    else
        size=$(e2e_geometry "$window" size) || return 1
        case "$size" in
        174x72) kind=filter ;;
        302x202) kind=about ;;
        *) kind=other ;; # a tool tip
        esac
    fi
    window_kinds[$window]=$kind
}

declare -A windows_seen=() # kinds of window the monkey has met

survey_windows() {
    targets=() modals=() menus=()
    local window kind
    for window in $(e2e_visible_windows); do
        classify_window "$window" || continue
        windows_seen[$kind]=1
        case "$kind" in
        main | editor | filter | about) targets+=("$window") ;;
        modal) modals+=("$window") ;;
        menu) menus+=("$window") ;;
        esac
    done
    return 0
}

answered=0
# Answers every modal box, the topmost first: Escape (cancel, or the box's only button) or, now
# and then, Enter for a message box (its default button: OK, which deletes at the delete
# question). A file dialog only ever gets Escape: a stray click may have taken it to another
# folder, where Enter would write. A box that stays open through all tries fails the test.
answer_modals() {
    local tries=0 box
    while ((${#modals[@]} > 0)); do
        box=${modals[-1]}
        ((tries < 20)) || e2e_fail "modal box $(e2e_window_names "$box")could not be answered"
        tries=$((tries + 1))
        log "answer modal $(e2e_window_names "$box")"
        e2e_focus "$box"
        pick 3
        if ((pick == 0 && tries < 5)) && is_message_box "$box"; then e2e_key Return; else e2e_key Escape; fi
        local deadline=$((SECONDS + 10))
        while ! e2e_window_gone "$box" && ((SECONDS < deadline)); do
            e2e_require_alive "while a modal box was answered"
            sleep 0.05
            # A second box over the first (an error from the dialog) is answered first.
            survey_windows
            [ "${modals[-1]:-$box}" = "$box" ] || break
        done
        if e2e_window_gone "$box"; then answered=$((answered + 1)); fi
        survey_windows
    done
}

# The program's message boxes: the delete question and the boxes under the program's title.
is_message_box() {
    local name
    name=$(xdotool getwindowname "$1" 2>/dev/null) || return 1
    [ "$name" = Confirm ] || [ "$name" = cinodex ]
}

# Open menus are closed again, so that no key ever walks a menu to the exit command.
close_menus() {
    local tries=0
    while ((${#menus[@]} > 0 && tries < 5)); do
        log "close menu"
        e2e_key Escape
        sleep 0.05
        survey_windows
        tries=$((tries + 1))
    done
    ((${#menus[@]} == 0)) || e2e_fail "a menu stays open after Escape"
}

# --- the steps --------------------------------------------------------------------------------

monkey_log="$e2e_dir/monkey.log"
log() { echo "${EPOCHREALTIME} $1" >>"$monkey_log"; }

# The main window's menu bar: client-area offsets of "Сервис" and "Помощь" and their items.
readonly MENU_TITLES=(75 134) # x in the menu bar
readonly MENU_ITEMS=(3 2)

click_somewhere() {
    local window=$1 size width height x y button
    size=$(e2e_geometry "$window" size) || return 0
    width=${size%x*} height=${size#*x}
    pick "$width"
    x=$pick
    pick "$height"
    y=$pick
    if [ "$window" = "$main_window" ]; then
        local menu=$((height - MAIN_CLIENT_HEIGHT))
        # Never the "Файл" menu (exit command) nor the exit tool button.
        if { ((y < menu && x < 50)) || ((y >= menu && y < menu + 33 && x >= 160 && x < 210)); }; then
            return 0
        fi
    fi
    pick 10
    button=1
    if ((pick == 0)); then button=3; elif ((pick == 2)); then button=2; fi
    log "click $x,$y button $button in $(e2e_window_names "$window")"
    if ((pick == 1)); then
        e2e_input "double click $x,$y" mousemove --window "$window" "$x" "$y" click --repeat 2 1
    else
        e2e_click "$window" "$x" "$y" "$button"
    fi
}

# Opens "Сервис" or "Помощь" and clicks one of its items: those given, or random ones.
use_menu() {
    local menu item popup size
    pick 2
    menu=${1:-$pick}
    pick "${MENU_ITEMS[menu]}"
    item=${2:-$pick}
    log "menu ${MENU_TITLES[menu]} item $item"
    e2e_focus "$main_window"
    e2e_click "$main_window" "${MENU_TITLES[menu]}" 9
    local deadline=$((SECONDS + 5))
    until survey_windows && ((${#menus[@]} > 0)); do
        ((SECONDS < deadline)) || return 0
        sleep 0.05
    done
    popup=${menus[-1]}
    size=$(e2e_geometry "$popup" size) || return 0
    local height=${size#*x}
    e2e_click "$popup" 20 $((height * (2 * item + 1) / (2 * MENU_ITEMS[menu])))
}

# Opens the record editor (Ctrl+A), the genre filter (Ctrl+F, which lifts a filter instead when
# one is on) or the about window (its menu item).
open_window() {
    pick 3
    case "$pick" in
    0) log "open editor" && e2e_focus "$main_window" && e2e_key ctrl+a ;;
    1) log "filter command" && e2e_focus "$main_window" && e2e_key ctrl+f ;;
    2) log "open about" && use_menu 1 1 ;;
    esac
}

step() {
    pick 100
    local choice=$pick
    if ((choice < 8)); then
        open_window
    elif ((choice < 38)); then
        pick ${#SINGLE_KEYS[@]}
        log "key ${SINGLE_KEYS[pick]}"
        e2e_key "${SINGLE_KEYS[pick]}"
    elif ((choice < 58)); then
        random_text
        log "type $text"
        e2e_type "$text"
    elif ((choice < 85)); then
        pick ${#targets[@]}
        click_somewhere "${targets[pick]}"
    elif ((choice < 92)); then
        pick ${#targets[@]}
        log "focus $(e2e_window_names "${targets[pick]}")"
        e2e_focus "${targets[pick]}"
    else
        use_menu
    fi
}

# --- the run ----------------------------------------------------------------------------------

# A window may close between looking and sending (the about window's OK, a box answered by
# the program itself): input that finds its window gone is only logged.
E2E_TOLERATE_LOST_WINDOWS=1
RANDOM=$seed
e2e_log "seed $seed, $seconds s (replay: scripts/monkey.sh --seed $seed --seconds $seconds)"
e2e_start_x
e2e_copy_program
e2e_start_program

steps=0
deadline=$((SECONDS + seconds))
while ((SECONDS < deadline)); do
    survey_windows
    answer_modals
    close_menus
    step
    steps=$((steps + 1))
    e2e_require_alive "after step $steps"
done
survey_windows
answer_modals
close_menus
e2e_log "$steps steps, $answered modal boxes answered, windows met: ${!windows_seen[*]}"

e2e_stop_program
integrity=$(e2e_sql "PRAGMA integrity_check")
[ "$integrity" = ok ] || e2e_fail "integrity check of the catalogue: $integrity"
e2e_log "passed: the catalogue is intact ($(e2e_sql "SELECT count(*) FROM Films") films); seed $seed"
