#!/usr/bin/env bash
# Started on an X display that does not answer (no Wayland compositor named),
# Tarnwick says so in words and ends with status 1, never Qt's abort: first a
# display where nothing listens any more, then one that takes the connection
# and never answers, as the display forward of an ended ssh connection does.
# Each time the instance it claimed is free again at once.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
unset WAYLAND_DISPLAY

# Starts the silent socket helper ($@: its arguments); the name it listens on is in SILENT.
# (Not in a command substitution: the helper ends with the shell that started it.)
SILENT=""
silent_socket() {
  local log="$TW_DIR/silent-$1.log"
  : >"$log"
  tw_spawn "$log" /usr/bin/python3 "$TW_E2E_DIR/silent_socket.py" "$@"
  tw_wait_for 15 grep -q '^ready ' "$log" || tw_fail "the silent socket did not start ($(cat "$log"))"
  SILENT=$(sed -n 's/^ready //p' "$log")
}

check_refused() {
  local display=$1 words=$2 status=0 log="$TW_DIR/tarnwick-$1.log"
  mkdir -p -m 700 "$TW_DIR/runtime"
  # Run to its end; the probe's limit is 5 s, and the guard only ends a hang.
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u TARNWICK_SESSION DISPLAY="$display" HOME="$TW_DIR/home" \
    XDG_CONFIG_HOME="$TW_DIR/home/.config" XDG_RUNTIME_DIR="$TW_DIR/runtime" \
    timeout --signal=KILL 60 "$TARNWICK_BIN" >"$log" 2>&1 || status=$?
  tw_say "DISPLAY=$display: status $status: $(cat "$log")"
  tw_check "DISPLAY=$display: ended with status 1" test "$status" = 1
  tw_check "DISPLAY=$display: told in words" grep -qF "tarnwick: $words" "$log"
  tw_check "DISPLAY=$display: not Qt's abort" eval '! grep -q "Reinstalling the application" "$log"'
  # Nothing of it is left holding the instance: a command finds no Tarnwick running.
  local answer=0
  env HOME="$TW_DIR/home" XDG_CONFIG_HOME="$TW_DIR/home/.config" XDG_RUNTIME_DIR="$TW_DIR/runtime" \
    "$TARNWICK_BIN" --status >/dev/null 2>&1 || answer=$?
  tw_check "DISPLAY=$display: the instance is free again (--status: $answer)" test "$answer" = 3
}

silent_socket x11-gone
gone=$SILENT
check_refused "$gone" "no Wayland compositor to run on (WAYLAND_DISPLAY is not set or names none that answers, or TARNWICK_SESSION=x11 asks for another session); cannot open the X display $gone: no X server runs there, or it refused the connection"

silent_socket x11
silent=$SILENT
check_refused "$silent" "no Wayland compositor to run on (WAYLAND_DISPLAY is not set or names none that answers, or TARNWICK_SESSION=x11 asks for another session); the X display $silent does not answer: it took the connection but sent nothing back within 5 seconds"
