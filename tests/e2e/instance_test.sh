#!/usr/bin/env bash
# One Tarnwick and a command line that never hangs, against the built program:
# an answer written to a full disk fails; a command is answered beside 150
# connections that say nothing; a dozen commands to a stopped Tarnwick all give
# up at their deadline; with its lock file, its socket or its whole folder
# removed, a second launch still finds the one Tarnwick and every command
# reaches it; another user's files planted in its folder stop nothing; and
# without XDG_RUNTIME_DIR its folder lies under the home.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
[[ -x ${TARNWICK_CONTROL_POKE:-} ]] || tw_fail "TARNWICK_CONTROL_POKE does not name the poke tool"
FOLDER="$TW_DIR/runtime/tarnwick"
SOCKET="$FOLDER/control"

# Runs `tarnwick ARGS...` as a later launch; its output lands in OUT and ERR, its status in
# STATUS. A launch that does not end within 60 s (a second instance, say) fails the test.
OUT="" ERR="" STATUS=0
run_tw() {
  STATUS=0
  timeout 60 env HOME="$TW_HOME" XDG_CONFIG_HOME="$TW_CONFIG" XDG_RUNTIME_DIR="$TW_DIR/runtime" \
    "$TARNWICK_BIN" "$@" >"$TW_DIR/out" 2>"$TW_DIR/err" || STATUS=$?
  OUT=$(cat "$TW_DIR/out") ERR=$(cat "$TW_DIR/err")
}

# expect STATUS TEXT ARGS...: the status, and TEXT on standard output or error.
expect() {
  local status=$1 text=$2
  shift 2
  run_tw "$@"
  [[ $STATUS == "$status" && "$OUT$ERR" == *"$text"* ]] ||
    tw_fail "tarnwick $* gave status $STATUS, out \"$OUT\", err \"$ERR\" (wanted $status and \"$text\")"
  tw_say "ok: tarnwick $* -> $status"
}

# Starts Tarnwick and waits until it answers (no tray: the command line is what is tested).
start_tarnwick() {
  tw_launch_tarnwick
  tw_wait_for 30 eval 'tw_tarnwick_command --status >/dev/null 2>&1' || tw_fail "Tarnwick does not answer (log: $TW_LOG)"
}

# Ends the running Tarnwick.
stop_tarnwick() {
  kill "$TW_TARNWICK_PID"
  tw_tarnwick_status 15 >/dev/null || tw_fail "Tarnwick did not end"
}

tw_start_xvfb
tw_start_bus
start_tarnwick

# ---- An answer that cannot be written ---------------------------------------
status=0
tw_tarnwick_command --status >/dev/full 2>"$TW_DIR/err" || status=$?
[[ $status == 1 ]] && grep -q "cannot write on standard output" "$TW_DIR/err" ||
  tw_fail "--status >/dev/full gave status $status ($(cat "$TW_DIR/err"))"
tw_say "ok: --status >/dev/full -> 1"

# ---- 150 silent connections hold up no command -------------------------------
tw_spawn "$TW_DIR/held.log" "$TARNWICK_CONTROL_POKE" --hold 150 "$SOCKET"
tw_wait_for 30 grep -qx "held 150" "$TW_DIR/held.log" || tw_fail "the silent peers did not connect ($(cat "$TW_DIR/held.log"))"
expect 0 "Protection is off." --status

# ---- A stopped Tarnwick: a dozen commands, all given up at the deadline ------
kill -STOP "$TW_TARNWICK_PID"
for i in $(seq 12); do
  ( status=0
    tw_tarnwick_command --status >"$TW_DIR/c$i.out" 2>&1 || status=$?
    echo "$status" >"$TW_DIR/c$i.status" ) &
  tw_track $!
done
all_ended() { (($(find "$TW_DIR" -maxdepth 1 -name 'c*.status' | wc -l) == 12)); }
tw_wait_for 90 all_ended || tw_fail "commands to the stopped Tarnwick still wait after 90 s"
for i in $(seq 12); do
  [[ $(cat "$TW_DIR/c$i.status") == 1 ]] && grep -q "Tarnwick is not answering" "$TW_DIR/c$i.out" ||
    tw_fail "command $i to the stopped Tarnwick: status $(cat "$TW_DIR/c$i.status"), $(cat "$TW_DIR/c$i.out")"
done
tw_say "ok: 12 commands to a stopped Tarnwick -> 1, not answering"
kill -CONT "$TW_TARNWICK_PID"
expect 0 "Protection is off." --status

# ---- Removed files: still one Tarnwick, and it answers ----------------------
rm "$FOLDER/instance.lock"
expect 0 "Tarnwick is already running." # (a second instance would not end: run_tw's timeout)
expect 0 "Protection is on until turned off." --start
tw_wait_log "Command: start"
rm "$SOCKET"
expect 0 "Tarnwick is already running."
expect 0 "Protection is off." --stop
tw_wait_log "The control socket $SOCKET was removed; put back"
tw_check "the lock file is back" test -f "$FOLDER/instance.lock"
rm -rf "$FOLDER"
tw_wait_for 10 test -S "$SOCKET" || tw_fail "the removed control folder was not put back"
expect 0 "Tarnwick is already running."
expect 0 "Protection is on: 15m left" --start 15m
tw_wait_log "Command: start 15m"
tw_check "the one Tarnwick took every command" test "$(tw_log_count "Command: stop")" = 1
tw_check "its folder is private again" test "$(stat -c %a "$FOLDER")" = 700
stop_tarnwick

# ---- Another user's files in a folder that was once open to all -------------
if [[ $(id -u) == 0 ]]; then
  foreign=(setpriv --reuid 65534 --regid 65534 --clear-groups)
  echo "the user's own file" >"$TW_DIR/mine"
  plant_held_lock() { "${foreign[@]}" touch "$FOLDER/instance.lock"; }  # then held, below
  plant_links() {
    "${foreign[@]}" ln -s "$TW_DIR/mine" "$FOLDER/instance.lock"
    "${foreign[@]}" ln -s "$TW_DIR/mine" "$SOCKET"
  }
  for row in plant_held_lock plant_links; do
    rm -f "$FOLDER/instance.lock" "$SOCKET"
    chmod 755 "$TW_DIR" "$TW_DIR/runtime" && chmod 1777 "$FOLDER"
    "$row"
    # The planted lock is held by its owner while Tarnwick starts (the sleep holds it).
    if [[ $row == plant_held_lock ]]; then
      tw_spawn "$TW_DIR/flock.log" "${foreign[@]}" bash -c 'exec 7<"$0" && flock 7 && exec sleep 600' "$FOLDER/instance.lock"
      holder=$TW_LAST_PID
      tw_wait_for 10 eval '! flock -n "$FOLDER/instance.lock" true' || tw_fail "the planted lock is not held"
    fi
    chmod 700 "$TW_DIR" "$TW_DIR/runtime"
    start_tarnwick
    tw_check "$row: the lock is the user's own file" test "$(stat -c %u:%F "$FOLDER/instance.lock")" = "0:regular empty file"
    tw_check "$row: the socket is Tarnwick's" test -S "$SOCKET" -a ! -L "$SOCKET"
    tw_check "$row: the link's target is untouched" test "$(cat "$TW_DIR/mine")" = "the user's own file"
    expect 0 "Protection is off." --status
    stop_tarnwick
    [[ $row != plant_held_lock ]] || kill "$holder"
  done
else
  tw_say "skipped: another user's files (needs root to be two users)"
fi

# ---- Without XDG_RUNTIME_DIR: a folder under the home ----------------------
# (tw_launch_tarnwick names a runtime folder; this start names none.)
tw_spawn "$TW_DIR/home.log" env -u XDG_RUNTIME_DIR -u XDG_STATE_HOME HOME="$TW_HOME" XDG_CONFIG_HOME="$TW_CONFIG" QT_QPA_PLATFORM=xcb "$TARNWICK_BIN"
TW_TARNWICK_PID=$TW_LAST_PID
home_status() { env -u XDG_RUNTIME_DIR -u XDG_STATE_HOME HOME="$TW_HOME" "$TARNWICK_BIN" --status; }
tw_wait_for 30 eval 'home_status >/dev/null 2>&1' || tw_fail "Tarnwick without XDG_RUNTIME_DIR does not answer ($(cat "$TW_DIR/home.log"))"
tw_check "its socket lies under the home" test -S "$TW_HOME/.local/state/tarnwick/control/control"
tw_check "in a private folder" test "$(stat -c %a "$TW_HOME/.local/state/tarnwick/control")" = 700
stop_tarnwick
