#!/usr/bin/env bash
# The command line against the built program: help, version and usage errors
# with no desktop at all; commands that find nothing running; then, with
# Tarnwick running, start, stop and status acting as the menu does; a second
# launch; bad messages and a foreign user refused while Tarnwick runs on; and a
# socket left by a killed Tarnwick replaced by the next one.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
[[ -x ${TARNWICK_CONTROL_POKE:-} ]] || tw_fail "TARNWICK_CONTROL_POKE does not name the poke tool"
RUNTIME="$TW_DIR/runtime"
mkdir -p "$RUNTIME" && chmod 700 "$RUNTIME"
SOCKET="$RUNTIME/tarnwick/control"

# Runs tarnwick with the given arguments in Tarnwick's environment; its output
# lands in OUT and ERR, its status in STATUS.
OUT="" ERR="" STATUS=0
run_tw() {
  STATUS=0
  env HOME="$TW_DIR/home" XDG_CONFIG_HOME="$TW_DIR/home/.config" XDG_RUNTIME_DIR="$RUNTIME" \
    "$TARNWICK_BIN" "$@" >"$TW_DIR/out" 2>"$TW_DIR/err" || STATUS=$?
  OUT=$(cat "$TW_DIR/out") ERR=$(cat "$TW_DIR/err")
}

# expect STATUS STREAM TEXT ARGS...: the status, and TEXT found in the stream (out or err).
expect() {
  local status=$1 stream=$2 text=$3
  shift 3
  run_tw "$@"
  local seen=$OUT
  [[ $stream == err ]] && seen=$ERR
  [[ $STATUS == "$status" && $seen == *"$text"* ]] ||
    tw_fail "tarnwick $* gave status $STATUS, out \"$OUT\", err \"$ERR\" (wanted $status and \"$text\" on $stream)"
  tw_say "ok: tarnwick $* -> $status"
}

# ---- No display, no bus: what needs no running Tarnwick --------------------
unset DISPLAY DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
version=$(tr -d '[:space:]' <"$(dirname "${BASH_SOURCE[0]}")/../../docs/version.txt")
expect 0 out "Usage: tarnwick" --help
expect 0 out "--start DURATION" -h
expect 0 out "tarnwick $version" --version
expect 2 err "unknown duration '45m'" --start 45m
expect 2 err "unknown option '--bogus'" --bogus
expect 2 err "only one of" --start --stop
expect 2 err "--json goes with --status only" --stop --json
expect 3 out "Tarnwick is not running." --status
expect 3 out '{"running": false}' --status --json
expect 3 err "Tarnwick is not running." --start
expect 3 err "Tarnwick is not running." --stop
tw_check "no usage error or command left a socket behind" test ! -e "$SOCKET"

# ---- Running: the commands act as the menu rows ----------------------------
tw_start_desktop
tw_start_tarnwick
tw_check "the socket is private" test "$(stat -c %a "$SOCKET")" = 600
tw_check "its folder is private" test "$(stat -c %a "$RUNTIME/tarnwick")" = 700
expect 0 out "Protection is off." --status
expect 0 out "Protection is on: 30m left" --start 30m
tw_wait_notified "Active - Prevention enabled"
tw_wait_log "Command: start 30m"
tw_wait_log "Guard service enabled."
expect 0 out '"title": "30m"' --status --json
# Seconds pass between the start and the status, more of them on a busy machine; the title
# says 30m while more than 29 minutes remain.
left=$(sed -n 's/.*"remaining_seconds": \([0-9]*\).*/\1/p' <<<"$OUT")
[[ $OUT == *'"state": "timed"'* && -n $left ]] && ((left > 1740 && left <= 1800)) ||
  tw_fail "status --json: $OUT"
expect 0 out "Protection is on until turned off." --start
expect 0 out "Protection is off." --stop
tw_wait_notified "Inactive - Standby mode"
tw_wait_log "Guard service disabled."
expect 2 err "unknown duration" --start 3h
tw_check "the bad duration started nothing" test "$(tw_log_count 'Command: start 3h')" = 0

# A second plain launch finds the first and leaves it be.
expect 0 out "Tarnwick is already running." 
tw_check "still one Tarnwick in the tray" test "$(xwininfo -root -tree | grep -c '("tarnwick" "Tarnwick")')" = 1

# ---- Bad messages and a foreign user: refused, and Tarnwick runs on --------
notices=$(grep -c 'member=Notify' "$TW_NOTIFY_LOG")
for bytes in 'quit\n' 'start 45m\n' '\x' 'status' 'stop\nstop\n'; do
  reply=$("$TARNWICK_CONTROL_POKE" "$SOCKET" "$bytes")
  [[ $reply == '{"ok": false, "error": '* ]] || tw_fail "the message '$bytes' got \"$reply\""
done
tw_say "ok: five bad messages refused"
tw_wait_for 10 test "$(tw_log_count 'Command refused: unknown command in the message')" = 1 ||
  tw_fail "no log line for the refused command"
# Opened up for the test only: the folder and socket now let anyone connect, so
# the peer check alone keeps user 65534 out.
chmod 755 "$TW_DIR" "$RUNTIME" "$RUNTIME/tarnwick" && chmod 666 "$SOCKET"
foreign=(setpriv --reuid 65534 --regid 65534 --clear-groups)
reply=$("${foreign[@]}" "$TARNWICK_CONTROL_POKE" "$SOCKET" 'stop\n')
[[ $reply == *"not this session's user"* ]] || tw_fail "user 65534 got \"$reply\""
tw_wait_log "Command refused: the peer is user 65534, not this session's user"
status=0
"${foreign[@]}" env XDG_RUNTIME_DIR="$RUNTIME" "$TARNWICK_BIN" --stop >"$TW_DIR/out" 2>&1 || status=$?
[[ $status == 1 ]] && grep -q "belongs to another user" "$TW_DIR/out" || tw_fail "user 65534's --stop: $status $(cat "$TW_DIR/out")"
chmod 700 "$TW_DIR" "$RUNTIME" "$RUNTIME/tarnwick" && chmod 600 "$SOCKET"
expect 0 out "Protection is off." --status
tw_notify_sync
tw_check "no notification came of the refused messages" test "$(grep -c 'member=Notify' "$TW_NOTIFY_LOG")" -eq "$notices"
tw_check "Tarnwick runs on" tw_tarnwick_running

# ---- A killed Tarnwick's socket is replaced by the next ---------------------
kill -KILL "$TW_TARNWICK_PID"
tw_wait_for 10 eval '! tw_tarnwick_running' || tw_fail "Tarnwick did not die"
tw_check "the killed Tarnwick left its socket" test -S "$SOCKET"
expect 3 out "Tarnwick is not running." --status
tw_wait_for 10 eval '! tw_tray_icon' || tw_fail "the killed Tarnwick's icon stayed"
tw_start_tarnwick
expect 0 out "Protection is on until turned off." --start
tw_wait_log "Command: start"
