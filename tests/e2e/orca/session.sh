# shellcheck shell=bash
# shellcheck disable=SC2154,SC2317 # e2e_dir is harness.sh's; the waits call these functions by name
# The desktop a screen reader runs on, for tests/e2e/orca.sh and bench/orca-speech-bench.sh:
# the accessibility bus, a window manager (openbox), speech-dispatcher speaking through espeak-ng
# into libao's null output, and Orca writing a line-buffered debug log ($orca_log). Sourced after
# tests/e2e/harness.sh, inside a D-Bus session of the caller's own; the caller sets
# "trap stop_session EXIT".
orca_session_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

speech_pid_file=""
stop_session() {
    local status=$?
    if [ -n "$speech_pid_file" ] && [ -s "$speech_pid_file" ]; then
        kill "$(cat "$speech_pid_file")" 2>/dev/null || true
    fi
    set +e # the status is handed on through $?
    (exit "$status")
    e2e_cleanup
}

# With a window manager a window takes the focus when it is activated.
e2e_focus() { e2e_input "activate window $1" windowactivate --sync "$1"; }

# --- the session: accessibility bus, window manager, speech, Orca -----------------------------


start_window_manager() {
    openbox --sm-disable >>"$e2e_dir/openbox.log" 2>&1 &
    e2e_helper_pids+=($!)
    managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    e2e_wait 20 "the window manager" managing
}

# speech-dispatcher of this test only: its own configuration, socket and log folder; espeak-ng
# speaks into libao, whose null driver (chosen in a private home's .libao) plays nothing.
start_speech() {
    local conf="$e2e_dir/speech-conf" home="$e2e_dir/speech-home"
    mkdir -p "$conf" "$home" "$e2e_dir/speech-log" "$e2e_dir/runtime/speech-dispatcher"
    cp -r /etc/speech-dispatcher/. "$conf/"
    sed -i -e '/^ *AudioOutputMethod/d' -e '/^ *DefaultModule/d' "$conf/speechd.conf"
    printf 'AudioOutputMethod "libao"\nDefaultModule espeak-ng\n' >>"$conf/speechd.conf"
    echo default_driver=null >"$home/.libao"
    speech_socket="$e2e_dir/runtime/speech-dispatcher/speechd.sock"
    speech_pid_file="$e2e_dir/speech.pid"
    HOME="$home" speech-dispatcher -d -C "$conf" -c unix_socket -S "$speech_socket" -t 0 \
        -P "$speech_pid_file" -L "$e2e_dir/speech-log" >>"$e2e_dir/speech.log" 2>&1
    e2e_wait 20 "speech-dispatcher's socket" test -S "$speech_socket"
}

# Orca with default settings but for the line-buffered debug log (orca-customizations.py).
# "start_orca quiet" starts it as a user runs it, without the debug log; $orca_log then holds
# only its utterances, stamped as in the debug log.
start_orca() {
    local prefs="$e2e_dir/orca-prefs" orca=(orca)
    mkdir -p "$prefs"
    cp "$orca_session_dir/orca-customizations.py" "$prefs/"
    if [ "${1:-}" = quiet ]; then
        orca_log="$e2e_dir/orca-speech.log"
        : >"$orca_log"
        orca=(env CINODEX_ORCA_SPEECH_LOG="$orca_log" orca)
    else
        orca_log="$e2e_dir/orca-debug.log"
        orca+=(--debug-file "$orca_log")
    fi
    XDG_RUNTIME_DIR="$e2e_dir/runtime" SPEECHD_ADDRESS="unix_socket:$speech_socket" \
        HOME="$e2e_dir/home" XDG_CONFIG_HOME="$e2e_dir/home/.config" \
        "${orca[@]}" -u "$prefs" --replace >>"$e2e_dir/orca.log" 2>&1 &
    disown # a second Orca replaces this one with a kill, which is no news
    e2e_helper_pids+=($!)
    orca_started() { grep -q "SPEECH OUTPUT: 'Screen reader on.'" "$orca_log" 2>/dev/null; }
    e2e_wait 40 "Orca to start" orca_started
}

# Waits until Orca's log has stood still for 0.6 s: what a step made it say is all said.
speech_settles() {
    local deadline=$((SECONDS + 15)) size last="" still=0
    while ((still < 6 && SECONDS < deadline)); do
        size=$(stat -c %s "$orca_log")
        if [ "$size" = "$last" ]; then still=$((still + 1)); else still=0; fi
        last=$size
        sleep 0.1
    done
}
