#!/usr/bin/env bash
# The built tarnwick on a private headless Weston (run through with_weston.sh),
# the desktop where nothing can nudge the pointer, with a private session bus
# on which the test offers its own screen saver service and notification
# server (desktop_services.py), both watched from outside. With protection on
# the idle inhibit is held, and it is given back when protection goes off; the
# notice that the screen stays awake but presence does not comes once; a
# screen saver service that crashes is told and its successor inhibited
# again; a Tarnwick that crashes leaves nothing held. Where no inhibit is
# offered, Tarnwick says at start-up that protection cannot work. Tarnwick is
# driven through its command line (Weston hosts no tray).
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
services="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/desktop_services.py"

tw_init
[[ -n ${WAYLAND_DISPLAY:-} && -n ${XDG_RUNTIME_DIR:-} ]] || tw_fail "run through tests/wayland/with_weston.sh"
[[ -x ${TARNWICK_BIN:-} ]] || tw_fail "TARNWICK_BIN must name the built tarnwick"
# The socket by its full path, so that Tarnwick can have a runtime folder of its own.
[[ $WAYLAND_DISPLAY == /* ]] || export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
unset DISPLAY TARNWICK_SESSION QT_QPA_PLATFORM
tw_start_bus

# A service of desktop_services.py with its calls in a log; waits for its "ready".
start_service() {
  tw_spawn "$2" /usr/bin/python3 "$services" "$1"
  tw_wait_for 15 grep -qx ready "$2" || tw_fail "the $1 service did not start ($(cat "$2"))"
}
count() { grep -cxF -- "$1" "$2" || true; }
wait_line() { tw_wait_for "${3:-20}" grep -qxF -- "$1" "$2" || tw_fail "no line \"$1\" in $2: $(cat "$2")"; }

notices=$TW_DIR/notifications.log
start_service notifications "$notices"
saver=$TW_DIR/screensaver.1.log
start_service screensaver "$saver"
saver_pid=$TW_LAST_PID

mkdir -p -m 700 "$TW_DIR/runtime"
TW_HOME=$TW_DIR/home
tarnwick_env=(env HOME="$TW_HOME" XDG_CONFIG_HOME="$TW_HOME/.config" XDG_RUNTIME_DIR="$TW_DIR/runtime")
start_tarnwick() {
  TW_STARTS=$((TW_STARTS + 1))
  TW_LOG=$TW_DIR/tarnwick.$TW_STARTS.log
  tw_spawn "$TW_LOG" "${tarnwick_env[@]}" "$TARNWICK_BIN"
  TW_TARNWICK_PID=$TW_LAST_PID
  tw_wait_log "$1" 30
}
command_line() {
  "${tarnwick_env[@]}" "$TARNWICK_BIN" "$@" >"$TW_DIR/command.out" 2>&1 ||
    tw_fail "tarnwick $*: $(cat "$TW_DIR/command.out")"
}

held="Tarnwick keeps the session awake"
explained="notify Tarnwick: Screen kept awake / This desktop lets Tarnwick keep the screen awake but not move the pointer, so chat apps may still show you as away."
active="notify Tarnwick: System Update / Active - Prevention enabled"
inactive="notify Tarnwick: System Update / Inactive - Standby mode"

start_tarnwick "Nothing can nudge the pointer in this session: protection keeps it awake through an idle inhibit."
tw_say "ok: $(grep -oE 'Session: .*' "$TW_LOG" || echo 'no session line')"

command_line --start
wait_line "inhibit 1 Tarnwick: $held" "$saver"
wait_line "$active" "$notices"
wait_line "$explained" "$notices"
command_line --stop
wait_line "uninhibit 1" "$saver"
wait_line "$inactive" "$notices"

# A second session holds again; the user has heard what it does and does not do.
command_line --start
wait_line "inhibit 2 Tarnwick: $held" "$saver"
command_line --stop
wait_line "uninhibit 2" "$saver"
# The notices are posted in order: any second explanation would come before this.
tw_wait_for 20 eval '[[ $(count "$inactive" "$notices") -eq 2 ]]' || tw_fail "no second \"Inactive\" notice"
tw_check "the explanation came once" test "$(count "$explained" "$notices")" -eq 1

# The screen saver service crashes mid-session: the user is told, and a new one is inhibited.
command_line --start
wait_line "inhibit 3 Tarnwick: $held" "$saver"
kill -KILL "$saver_pid"
tw_wait_log "Idle inhibit lost: the screen saver service (org.freedesktop.ScreenSaver) went away" 20
tw_wait_for 20 grep -qF "Tarnwick keeps trying." "$notices" || tw_fail "the user was not told ($(cat "$notices"))"
saver=$TW_DIR/screensaver.2.log
start_service screensaver "$saver"
saver_pid=$TW_LAST_PID
wait_line "inhibit 1 Tarnwick: $held" "$saver" 40
tw_wait_log "Idle inhibit held again." 10

# Tarnwick crashes: the service drops what it held.
kill -KILL "$TW_TARNWICK_PID"
wait_line "caller gone 1" "$saver"
tw_check "no nudge into nothing, nothing reported lost" \
  eval '! grep -hE "Micro-movement (simulated|not registered)|Simulation failed" "$TW_DIR"/tarnwick.*.log'

# No inhibit at all: Tarnwick says so at start-up.
kill -KILL "$saver_pid"
start_tarnwick "Nothing can nudge the pointer in this session and it offers no idle inhibit: protection cannot work here."
tw_check "Tarnwick still runs" kill -0 "$TW_TARNWICK_PID"
