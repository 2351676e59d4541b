#!/usr/bin/env bash
# Key-to-speech time under the screen reader Orca: how long after a key in the main title list a
# blind user hears the new title, and how many accessibility events one move sends. Runs the
# same desktop as tests/e2e/orca.sh (Xvfb, openbox, speech-dispatcher into a null output, Orca;
# tests/e2e/orca/session.sh).
#
# The times are taken with Orca as a user runs it: without its debug log, which asks the program
# for every object's details at every event and slows Orca down. What Orca says is stamped from
# the log it keeps of its speech (orca-customizations.py). Three programs are measured:
#   - as shipped, with the record editor built hidden at start-up;
#   - without that window (CINODEX_BENCH_NO_EDITOR=1, a switch only this benchmark uses);
#   - the plainest Qt list (bench/ui/BareList.cpp: a QListWidget of the same titles in a main
#     window), when CINODEX_BARE_LIST names it: the toolkit's and the reader's own time.
# Then Orca is started again with its debug log, and a few moves as shipped count the events one
# move sends and those Orca handles before it speaks (their times are the debug log's too).
#
# The key time is taken just before xdotool presses the key; the speech time is Orca's stamp
# (both in UTC, same clock). Each move waits for Orca to fall silent before the next, so one
# move's speech is never queued behind another's. Start-up is from launch to the first title.
#
#     CINODEX_PROGRAM=build/cinodex CINODEX_SAMPLE=build/sample \
#     CINODEX_BARE_LIST=build/bench/cinodex_bare_list bash bench/orca-speech-bench.sh [MOVES]
set -euo pipefail

if [ -z "${E2E_IN_SESSION:-}" ]; then
    exec env E2E_IN_SESSION=1 TZ=UTC dbus-run-session -- bash "$0" "$@"
fi
export TZ=UTC

moves=${1:-30}
E2E_NAME=orca-speech-bench
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/harness.sh
source "$here/../tests/e2e/harness.sh"
# shellcheck source=tests/e2e/orca/session.sh
source "$here/../tests/e2e/orca/session.sh"
trap stop_session EXIT

# Seconds since midnight (UTC) of now, and of an Orca log line's "HH:MM:SS.ffffff - " stamp.
now_of_day() { date +%H:%M:%S.%N | awk -F: '{ printf "%.6f\n", $1 * 3600 + $2 * 60 + $3 }'; }
stamp_of_day() { awk -F' - ' '{ split($1, t, ":"); printf "%.6f\n", t[1] * 3600 + t[2] * 60 + t[3] }'; }

# first_speech_of MARK TEXT: the stamp (seconds of day) of Orca's first utterance after byte MARK
# of its log that holds TEXT; empty while there is none.
first_speech_of() {
    tail -c +$(($1 + 1)) "$orca_log" | grep -F "SPEECH OUTPUT: " | grep -F -m1 -- "$2" | stamp_of_day
}

# Events the program sent, as Orca's event manager received them, after byte MARK of its log.
events_since() { tail -c +$(($1 + 1)) "$orca_log" | grep -c '^[0-9:.]* - EVENT MANAGER: [a-z]*:' || true; }
text_events_since() {
    tail -c +$(($1 + 1)) "$orca_log" | grep -c '^[0-9:.]* - EVENT MANAGER: object:text-' || true
}

# How many events Orca handled after byte MARK up to its first utterance, the one it spoke from
# included: it handles them one after the other, so each one before that delays the speech.
handled_before_speech_since() {
    tail -c +$(($1 + 1)) "$orca_log" |
        awk 'spoken { next } /SPEECH OUTPUT: / { spoken = 1 } /^[0-9:.]* - OBJECT EVENT: / { n++ }
             END { print n + 0 }' # reads to the end: an early exit would fail the pipe
}

# The kinds of those events and how many of each, "N:kind" on one line.
kinds_since() {
    tail -c +$(($1 + 1)) "$orca_log" | sed -n 's/^[0-9:.]* - EVENT MANAGER: \([a-z]*:[a-z:-]*\) for.*/\1/p' |
        sort | uniq -c | awk '{ printf "%s:%s ", $1, $2 }'
}

# median_p95: of the numbers on stdin, "median p95" (nearest rank).
median_p95() {
    sort -g | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        r = int(0.95 * NR + 0.999); if (r < 1) r = 1
        printf "%.3f %.3f\n", m, v[r] }'
}

# run_variant LABEL [VAR=value...]: start-up and MOVES moves in the title list, with the program
# started with the given environment; with Orca's debug log, the events of each move too.
run_variant() {
    local label=$1 mark t0 first i key index latencies events texts handled
    shift
    E2E_PROGRAM_ENV=(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$@")
    speech_settles
    mark=$(stat -c %s "$orca_log")
    t0=$(now_of_day)
    e2e_start_program
    spoken() { [ -n "$(first_speech_of "$mark" "${start_words:-${titles[0]}}")" ]; }
    e2e_wait 60 "Orca to say \"${start_words:-${titles[0]}}\"" spoken
    first=$(first_speech_of "$mark" "${start_words:-${titles[0]}}")
    printf '%s start-up: launch to "%s" spoken %.3f s\n' "$label" "${start_words:-${titles[0]}}" \
        "$(echo "$first - $t0" | bc)"

    latencies="$e2e_dir/$label.latency"
    events="$e2e_dir/$label.events"
    texts="$e2e_dir/$label.text-events"
    handled="$e2e_dir/$label.handled"
    rm -f "$latencies" "$events" "$texts" "$handled"
    index=0
    for ((i = 0; i < moves; i++)); do
        # Down through the first films, then Up again: every move changes the current film.
        if (((i / span) % 2 == 0)); then key=Down index=$((index + 1)); else key=Up index=$((index - 1)); fi
        speech_settles
        mark=$(stat -c %s "$orca_log")
        t0=$(now_of_day)
        xdotool key "$key"
        spoken() { [ -n "$(first_speech_of "$mark" "${titles[$index]}")" ]; }
        e2e_wait 20 "Orca to say \"${titles[$index]}\" after $key" spoken
        echo "$(first_speech_of "$mark" "${titles[$index]}") - $t0" | bc >>"$latencies"
        speech_settles
        if [ -n "$debug_log" ]; then
            kinds_since "$mark" >"$e2e_dir/$label.kinds"
            events_since "$mark" >>"$events"
            text_events_since "$mark" >>"$texts"
            handled_before_speech_since "$mark" >>"$handled"
        fi
    done
    read -r median p95 < <(median_p95 <"$latencies")
    printf '%s key-to-speech over %d moves: median %.3f s, p95 %.3f s, min %.3f s, max %.3f s\n' \
        "$label" "$moves" "$median" "$p95" "$(sort -g "$latencies" | head -1)" \
        "$(sort -g "$latencies" | tail -1)"
    if [ -n "$debug_log" ]; then
        printf '%s events per move (as Orca received them): median %s, of them text events: median %s\n' \
            "$label" "$(median_p95 <"$events" | cut -d' ' -f1)" "$(median_p95 <"$texts" | cut -d' ' -f1)"
        printf '%s events Orca handled up to the one it spoke from: median %s\n' \
            "$label" "$(median_p95 <"$handled" | cut -d' ' -f1)"
        echo "$label events of the last move, by kind: $(cat "$e2e_dir/$label.kinds")"
    fi
    e2e_stop_program
}

e2e_start_x
e2e_copy_program
e2e_start_accessibility_bus
start_window_manager
start_speech
E2E_SESSION_BUS=1
mapfile -t titles < <(e2e_sql 'SELECT Name FROM Films ORDER BY Name__key, rowid')
span=$((${#titles[@]} - 1))
((span > 15)) && span=15
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"

debug_log=""
start_orca quiet
run_variant as-shipped
run_variant no-editor CINODEX_BENCH_NO_EDITOR=1
if [ -n "${CINODEX_BARE_LIST:-}" ]; then
    printf '%s\n' "${titles[@]}" >"$e2e_dir/titles.txt"
    cp "$e2e_dir/app/cinodex" "$e2e_dir/cinodex"
    cp "$CINODEX_BARE_LIST" "$e2e_dir/app/cinodex"
    # Qt's own list tells no current item until a key moves it: Orca says the list at start.
    start_words="Список фильмов" run_variant bare-qt-list CINODEX_BARE_TITLES="$e2e_dir/titles.txt"
    cp "$e2e_dir/cinodex" "$e2e_dir/app/cinodex"
fi

debug_log=1
start_orca # again, with its debug log (--replace ends the first)
moves=$((moves < 10 ? moves : 10))
run_variant debug-log-as-shipped
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
