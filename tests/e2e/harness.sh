# shellcheck shell=bash
# Shared by the end-to-end tests (sourced, not run): a private X server, a private copy of the
# program beside a copy of the sample catalogue, and helpers that drive the program with real
# key presses and clicks and read back what it wrote.
#
# Needs in the environment:
#   CINODEX_PROGRAM   the built program
#   CINODEX_SAMPLE    a folder holding the sample's base/ and help/
# Tools: Xvfb, xdotool, xmodmap, xwininfo, xprop, sqlite3, iconv; ImageMagick's import, when
# installed, keeps a screenshot of a failure.
#
# Every wait polls with a deadline: the tests share the machine with builds and other tests.

set -euo pipefail

: "${CINODEX_PROGRAM:?the built program}"
: "${CINODEX_SAMPLE:?the sample catalogue folder}"

E2E_NAME=${E2E_NAME:-$(basename "$0" .sh)}
# Where a failing test leaves its screenshot and logs.
E2E_FAILURES=${CINODEX_E2E_FAILURES:-${TMPDIR:-/tmp}/cinodex-e2e-failures}

e2e_dir=$(mktemp -d "${TMPDIR:-/tmp}/cinodex-e2e.XXXXXX")
xvfb_pid=""
program_pid=""
e2e_helper_pids=() # processes the test started beside the program, ended with it
E2E_PROGRAM_PREFIX=()
program_status=""
main_window=""
last_input="" # the last input sent, named when the program ends unexpectedly

# The main window's client area; the menu bar above it takes what the font needs.
readonly MAIN_CLIENT_HEIGHT=442
readonly SAVE_DIALOG_TITLE=" Сохранить описание фильма: "

# Points inside the controls the tests use, in their window's client area (the windows' layout
# is fixed).
# shellcheck disable=SC2034 # used by the scripts that source this file
{
    readonly SEARCH_BOX=(100 42)       # main window, the search box
    readonly TITLE_LIST_ROW1=(100 64)  # main window, the title list's first row
    readonly EDITOR_GRID_ROW1=(90 64)  # record editor, the title grid's first row
    readonly EDITOR_GENRE=(250 66)     # record editor, the genre edit
    readonly EDITOR_MEDIA=(240 106)    # record editor, the media name edit
    readonly EDITOR_INFO=(250 200)     # record editor, the description memo
    readonly EDITOR_DELETE=(184 20)    # record editor, the navigator's delete button (6th of ten, 32 px each)
    readonly EDITOR_POST=(248 20)      # record editor, the navigator's post button (8th)
    readonly EDITOR_CANCEL=(280 20)    # record editor, the navigator's cancel button (9th)
    readonly FILTER_GENRE=(80 18)      # genre filter, the genre combo box
    readonly FILTER_APPLY=(52 52)      # genre filter, "Фильтр"
    readonly FILTER_CANCEL=(128 52)    # genre filter, "Отмена"
}

e2e_log() { printf '[%s %s] %s\n' "$(date +%T)" "$E2E_NAME" "$*" >&2; }

e2e_cleanup() {
    local status=$?
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill -KILL "$program_pid" 2>/dev/null || true
    fi
    local helper
    for helper in "${e2e_helper_pids[@]}"; do kill "$helper" 2>/dev/null || true; done
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [ -n "${CINODEX_E2E_KEEP:-}" ]; then e2e_log "kept $e2e_dir"; else rm -rf "$e2e_dir"; fi
    exit "$status"
}
trap e2e_cleanup EXIT

e2e_fail() {
    e2e_log "FAIL: $*"
    local keep
    keep="$E2E_FAILURES/$E2E_NAME-$(date +%Y%m%d-%H%M%S)"
    mkdir -p "$keep"
    if [ -n "${DISPLAY:-}" ] && [ -n "$xvfb_pid" ] && command -v import >/dev/null; then
        import -window root "$keep/screen.png" 2>/dev/null || true
    fi
    cp "$e2e_dir"/*.log "$keep/" 2>/dev/null || true
    cp "$e2e_dir/Xvfb_screen0" "$keep/screen.xwd" 2>/dev/null || true
    if [ -s "$e2e_dir/program.log" ]; then
        e2e_log "program output (last lines):"
        tail -n 20 "$e2e_dir/program.log" >&2
    fi
    e2e_log "screenshot and logs kept in $keep"
    exit 1
}

# --- the program's process --------------------------------------------------------------------

# The fields of /proc/PID/stat after the command name (the state first), read without a fork.
e2e_program_stat() {
    local line
    { read -r line <"/proc/$program_pid/stat"; } 2>/dev/null || return 1
    read -ra stat_fields <<<"${line##*) }"
}

# True while the program runs; once it has ended, its exit status is kept in program_status.
e2e_program_alive() {
    [ -n "$program_pid" ] || return 1
    if e2e_program_stat && [ "${stat_fields[0]}" != Z ]; then
        return 0
    fi
    if [ -z "$program_status" ]; then
        program_status=0
        wait "$program_pid" 2>/dev/null || program_status=$?
    fi
    return 1
}

e2e_describe_status() {
    local status=$1
    if ((status == 127)); then
        echo "ended" # seen from a subshell, which cannot collect the status
    elif ((status > 128)); then
        echo "killed by signal $(kill -l $((status - 128)) 2>/dev/null || echo $((status - 128)))"
    else
        echo "exit status $status"
    fi
}

e2e_require_alive() {
    e2e_program_alive ||
        e2e_fail "the program ended ($(e2e_describe_status "$program_status"))${1:+ $1}${last_input:+ (last input: $last_input)}"
}

# e2e_wait SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; the test fails when SECONDS
# pass first, or at once when the program ends meanwhile.
e2e_wait() {
    local limit=$1 what=$2
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@"; do
        if [ -n "$program_pid" ]; then
            e2e_require_alive "while waiting for $what"
        fi
        ((SECONDS < deadline)) || e2e_fail "timed out after ${limit} s waiting for $what"
        sleep 0.05
    done
}

# The CPU time of the program's main thread (its windows' thread; video decoding runs in
# others) in clock ticks.
e2e_cpu_ticks() {
    local line fields
    { read -r line <"/proc/$program_pid/task/$program_pid/stat"; } 2>/dev/null || {
        echo gone
        return
    }
    read -ra fields <<<"${line##*) }"
    echo $((fields[11] + fields[12]))
}

# Waits until the program has handled the input sent so far: its CPU time stands still for
# three samples in a row (at most 10 s; a busy machine only makes this slower).
e2e_settle() {
    local deadline=$((SECONDS + 10)) last now still=0
    last=$(e2e_cpu_ticks)
    while ((still < 3 && SECONDS < deadline)); do
        sleep 0.04
        e2e_require_alive "while handling input"
        now=$(e2e_cpu_ticks)
        if [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
        last=$now
    done
    e2e_require_alive "while handling input"
}

# --- the X server -----------------------------------------------------------------------------

# Starts a private X server (its own display number, chosen by the server itself) and puts the
# Russian letters on spare keys. The server never resets, so the key map stays as set.
e2e_start_x() {
    local display_file="$e2e_dir/display"
    # -fbdir: the server keeps its screen in a file there, which tests read pixels from.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1024x768x24 -fbdir "$e2e_dir" \
        3>"$display_file" 2>"$e2e_dir/xvfb.log" &
    xvfb_pid=$!
    e2e_wait 30 "the X server" grep -q '[0-9]' "$display_file"
    DISPLAY=":$(head -n 1 "$display_file")"
    export DISPLAY
    e2e_map_cyrillic
}

readonly CYRILLIC_LETTERS=(a be ve ghe de ie io zhe ze i shorti ka el em en o pe er es te u ef ha
    tse che sha shcha hardsign yeru softsign e yu ya)

# Each Russian letter gets a key of its own (small letter, Shift for the capital), on key codes
# that carry no symbol or only a launcher key no test presses; then `xdotool type` types them
# without remapping a key per character.
e2e_map_cyrillic() {
    local keymap codes
    keymap=$(xmodmap -pke)
    mapfile -t codes < <(
        awk 'NF == 3 { print $2 }' <<<"$keymap"
        awk '$2 >= 192 && $4 ~ /^XF86(Launch|Touchpad|Web|Audio(Preset|Media|MicMute)|Messenger|Search|Go|Finance|Game|Shop)/ { print $2 }' <<<"$keymap"
    )
    ((${#codes[@]} >= ${#CYRILLIC_LETTERS[@]})) ||
        e2e_fail "only ${#codes[@]} spare key codes for ${#CYRILLIC_LETTERS[@]} Russian letters"
    local i letter
    for i in "${!CYRILLIC_LETTERS[@]}"; do
        letter=${CYRILLIC_LETTERS[i]}
        echo "keycode ${codes[i]} = Cyrillic_$letter Cyrillic_${letter^^}"
    done | xmodmap -
}

# --- starting and stopping the program --------------------------------------------------------

# A portable copy: the program's own folder holds base/, so that folder is its data root and
# nothing outside the private folder is read or written.
e2e_copy_program() {
    mkdir -p "$e2e_dir/app" "$e2e_dir/work" "$e2e_dir/home" "$e2e_dir/out"
    mkdir -m 700 "$e2e_dir/runtime"
    cp "$CINODEX_PROGRAM" "$e2e_dir/app/cinodex"
    cp -r "$CINODEX_SAMPLE/base" "$CINODEX_SAMPLE/help" "$e2e_dir/app/"
    # The help command asks the desktop to open the help page: a stand-in for xdg-open records
    # the request instead of starting a browser.
    mkdir -p "$e2e_dir/bin"
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$e2e_dir/opened.txt" >"$e2e_dir/bin/xdg-open"
    chmod +x "$e2e_dir/bin/xdg-open"
}

e2e_catalogue() { echo "$e2e_dir/app/base/Films.db"; }

# Starts the accessibility bus (at-spi2-core) on the test's own D-Bus session, as a desktop does
# for a screen reader, and waits for it.
e2e_start_accessibility_bus() {
    /usr/libexec/at-spi-bus-launcher --launch-immediately >>"$e2e_dir/bus.log" 2>&1 &
    e2e_helper_pids+=($!)
    # Asking for the address too early would have D-Bus start a second launcher.
    bus_up() { dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q 'boolean true'; }
    e2e_wait 20 "the accessibility bus" bus_up
}

# Starts the program and waits for its main window. Qt's own file dialog is used (no desktop
# platform theme), documents are opened by the stand-in xdg-open, and the program's settings go
# to a private home folder.
#
# The program gets no D-Bus session unless E2E_SESSION_BUS is set (a test with a private session
# of its own, such as the accessibility bus); E2E_PROGRAM_ENV holds further VAR=value settings,
# E2E_PROGRAM_PREFIX a command the program is started through.
e2e_start_program() {
    program_status=""
    local prefix=("${E2E_PROGRAM_PREFIX[@]}")
    local no_session_bus=(-u DBUS_SESSION_BUS_ADDRESS)
    [ -z "${E2E_SESSION_BUS:-}" ] || no_session_bus=()
    (
        cd "$e2e_dir/work"
        exec "${prefix[@]}" env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u QT_QPA_PLATFORMTHEME \
            -u SESSION_MANAGER "${no_session_bus[@]}" \
            HOME="$e2e_dir/home" XDG_RUNTIME_DIR="$e2e_dir/runtime" \
            XDG_CONFIG_HOME="$e2e_dir/home/.config" XDG_DATA_HOME="$e2e_dir/home/.local/share" \
            PATH="$e2e_dir/bin:$PATH" BROWSER=true \
            QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.multimedia.*=false" \
            "${E2E_PROGRAM_ENV[@]}" "$e2e_dir/app/cinodex"
    ) >>"$e2e_dir/program.log" 2>&1 &
    program_pid=$!
    e2e_wait 60 "the main window" e2e_find_main_window
    e2e_focus "$main_window"
    e2e_settle
}

e2e_find_main_window() {
    local window
    for window in $(e2e_visible_windows); do
        if [ "$(xdotool getwindowname "$window" 2>/dev/null)" = Cinodex ] && ! e2e_is_modal "$window"; then
            main_window=$window
            return 0
        fi
    done
    return 1
}

# Ends the program with its exit shortcut (Alt+F4) and waits for it to end normally.
e2e_stop_program() {
    e2e_require_alive "before it was asked to exit"
    local modals
    mapfile -t modals < <(e2e_modal_windows)
    ((${#modals[@]} == 0)) || e2e_fail "a modal box is still open at exit: $(e2e_window_names "${modals[@]}")"
    e2e_focus "$main_window"
    e2e_key alt+F4
    local deadline=$((SECONDS + 30))
    while e2e_program_alive; do
        ((SECONDS < deadline)) || e2e_fail "the program did not end after Alt+F4"
        sleep 0.05
    done
    [ "$program_status" = 0 ] || e2e_fail "the program ended with $(e2e_describe_status "$program_status")"
    program_pid=""
}

# --- windows ----------------------------------------------------------------------------------

e2e_visible_windows() { xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null || true; }

e2e_is_modal() { xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MODAL; }

# Modal boxes and dialogs the program has open now.
e2e_modal_windows() {
    local window
    for window in $(e2e_visible_windows); do
        if e2e_is_modal "$window"; then echo "$window"; fi
    done
}

e2e_window_names() {
    local window
    for window; do printf '"%s" ' "$(xdotool getwindowname "$window" 2>/dev/null)"; done
}

# e2e_window_of_size WIDTHxHEIGHT: a visible window of the program with that size.
e2e_window_of_size() {
    local window
    for window in $(e2e_visible_windows); do
        if [ "$(e2e_geometry "$window" size)" = "$1" ]; then
            echo "$window"
            return 0
        fi
    done
    return 1
}

# _e2e_first_titled REGEX WINDOW...: the first of the windows whose title matches.
_e2e_first_titled() {
    local pattern=$1 window
    shift
    for window in "$@"; do
        if xdotool getwindowname "$window" 2>/dev/null | grep -Eq -- "$pattern"; then
            echo "$window"
            return 0
        fi
    done
    return 1
}

# e2e_window_named REGEX: a visible window of the program whose title matches.
e2e_window_named() {
    # shellcheck disable=SC2046 # one window id a word
    _e2e_first_titled "$1" $(e2e_visible_windows)
}

# e2e_modal_named REGEX: a modal box or dialog of the program whose title matches.
e2e_modal_named() {
    # shellcheck disable=SC2046 # one window id a word
    _e2e_first_titled "$1" $(e2e_modal_windows)
}

e2e_window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable; }

# e2e_await_window SECONDS WHAT FINDER ARGS...: the window FINDER reports, once it is there.
e2e_await_window() {
    local limit=$1 what=$2
    shift 2
    local deadline=$((SECONDS + limit)) window
    until window=$("$@"); do
        e2e_require_alive "while waiting for $what"
        ((SECONDS < deadline)) || e2e_fail "timed out after ${limit} s waiting for $what"
        sleep 0.05
    done
    echo "$window"
}

# e2e_geometry WINDOW [size]: "X Y" of the window's top-left corner, or "WxH".
e2e_geometry() {
    # shellcheck disable=SC2034 # all set by xdotool's output, some unused
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" || return 1
    if [ "${2:-}" = size ]; then echo "${WIDTH}x${HEIGHT}"; else echo "$X $Y"; fi
}

# Gives a window the keyboard focus (there is no window manager to do it on a click).
e2e_focus() {
    e2e_input "focus window $1" windowfocus --sync "$1"
}

# e2e_input DESCRIPTION XDOTOOL-ARGS...: sends input; the description names it in a failure.
e2e_input() {
    e2e_require_alive
    last_input=$1
    shift
    xdotool "$@" 2>>"$e2e_dir/xdotool.log" || {
        sleep 0.2
        e2e_require_alive
        if [ -n "${E2E_TOLERATE_LOST_WINDOWS:-}" ]; then
            echo "could not send: $last_input" >>"$e2e_dir/xdotool.log"
            return 0
        fi
        e2e_fail "xdotool could not send: $last_input"
    }
}

# e2e_click WINDOW X Y [BUTTON]: a click at a point of the window's client area.
e2e_click() {
    e2e_input "click $2,$3 in window $1" mousemove --window "$1" "$2" "$3" sleep 0.05 click "${4:-1}"
}

# e2e_click_main X Y: a click at a point of the main window's client area (below the menu bar).
e2e_click_main() {
    local size menu
    size=$(e2e_geometry "$main_window" size)
    menu=$((${size#*x} - MAIN_CLIENT_HEIGHT))
    e2e_click "$main_window" "$1" $(($2 + menu)) "${3:-1}"
}

e2e_key() { e2e_input "keys $*" key --delay 30 "$@"; }
e2e_type() { e2e_input "typing \"$1\"" type --delay 30 -- "$1"; }

# Replaces the text of the focused edit by TEXT.
e2e_retype() {
    e2e_key End shift+Home BackSpace
    e2e_type "$1"
}

# --- what the program shows and writes --------------------------------------------------------

# The current film's title, read from the title of the export's save dialog (opened with F5 from
# the main window and cancelled again).
e2e_current_title() {
    e2e_focus "$main_window"
    e2e_key F5
    local dialog name
    dialog=$(e2e_await_window 20 "the export's save dialog" e2e_window_named "^$SAVE_DIALOG_TITLE")
    name=$(xdotool getwindowname "$dialog")
    e2e_focus "$dialog"
    e2e_key Escape
    e2e_wait 20 "the save dialog to close" e2e_window_gone "$dialog"
    echo "${name#"$SAVE_DIALOG_TITLE"}"
}

# e2e_expect_title TITLE CONTEXT: the current film is TITLE.
e2e_expect_title() {
    local shown
    shown=$(e2e_current_title)
    [ "$shown" = "$1" ] || e2e_fail "$2: current film is \"$shown\", expected \"$1\""
    e2e_log "ok: $2 -> \"$shown\""
}

# e2e_sql QUERY: runs QUERY on a copy of the catalogue's committed state, read only.
e2e_sql() { sqlite3 -batch -noheader "file:$(e2e_catalogue)?mode=ro" "$1"; }

# --- what the screen shows ----------------------------------------------------------------------

# e2e_main_region X Y WIDTH HEIGHT: a rectangle of the main window's client area (below the menu
# bar) as the screen shows it now: "<colours> <most common colour rrggbb> <digest>"
# (tests/e2e/screen_region.py).
e2e_main_region() {
    local origin size menu
    origin=$(e2e_geometry "$main_window")
    size=$(e2e_geometry "$main_window" size)
    menu=$((${size#*x} - MAIN_CLIENT_HEIGHT))
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/screen_region.py" "$e2e_dir/Xvfb_screen0" \
        $((${origin% *} + $1)) $((${origin#* } + menu + $2)) "$3" "$4"
}
