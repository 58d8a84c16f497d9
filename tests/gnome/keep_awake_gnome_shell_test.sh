#!/usr/bin/env bash
# The built tarnwick on a real headless GNOME Shell with the real portals (run
# through with_gnome_shell.sh), as a user meets it: at start-up GNOME's
# "Remote desktop" dialog asks for consent, and the user's hand
# (gnome_shell_hand.py, through Mutter's own remote desktop service) turns on
# "Allow remote interaction" and presses Share. Tarnwick then may move the
# pointer; with protection on and the user idle, nudges come at the interval,
# each counted by Mutter's idle monitor (mutter_idle_watch.py).
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
threshold=15
interval=10
limit=$((threshold + interval + 2))

tw_init
[[ -n ${WAYLAND_DISPLAY:-} && -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || tw_fail "run through tests/gnome/with_gnome_shell.sh"
[[ -x ${TARNWICK_BIN:-} ]] || tw_fail "TARNWICK_BIN must name the built program"
[[ $WAYLAND_DISPLAY == /* ]] || export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
unset DISPLAY TARNWICK_SESSION QT_QPA_PLATFORM
tw_seed_settings "$threshold" every_10
hand() { /usr/bin/python3 "$here/gnome_shell_hand.py" "$@"; }

tw_start_watcher /usr/bin/python3 "$here/mutter_idle_watch.py" $((limit * 1000))
source "$here/mutter_nudges.sh"

mkdir -p -m 700 "$TW_DIR/runtime"
TW_HOME=$TW_DIR/home
TW_LOG=$TW_DIR/tarnwick.log
tarnwick_env=(env HOME="$TW_HOME" XDG_CONFIG_HOME="$TW_HOME/.config" XDG_RUNTIME_DIR="$TW_DIR/runtime")
status_json() { "${tarnwick_env[@]}" "$TARNWICK_BIN" --status --json 2>&1; }
tw_spawn "$TW_LOG" "${tarnwick_env[@]}" "$TARNWICK_BIN"
TW_TARNWICK_PID=$TW_LAST_PID
tw_wait_for 30 grep -qE -- " - INFO - Session: wayland .*; nudge: RemoteDesktop portal; activity: org.gnome.Mutter.IdleMonitor$" "$TW_LOG" ||
  tw_fail "no start-up line naming the portal and Mutter's idle monitor (log: $(cat "$TW_LOG"))"
tw_say "ok: $(grep -oE 'Session: wayland.*' "$TW_LOG")"

# The real dialog, answered by hand.
tw_wait_log "RemoteDesktop portal 1: asking for the pointer" 30
hand approve || tw_fail "the hand could not approve the remote desktop dialog"
tw_wait_log "RemoteDesktop portal: pointer granted" 30
tw_check "the status says Tarnwick may move the pointer" eval 'status_json | grep -q "\"input_allowed\": true"'
"${tarnwick_env[@]}" "$TARNWICK_BIN" --start >"$TW_DIR/start.out" 2>&1 || tw_fail "tarnwick --start: $(cat "$TW_DIR/start.out")"
tw_wait_log "Guard service enabled."
check_nudges_counted 3
tw_check "Mutter never stayed idle for threshold + interval + 2 s" test "$(events_after "idle $((limit * 1000))" "$rested_at")" -eq 0
tw_check "no error in Tarnwick's log" eval '! grep -q " - ERROR - " "$TW_LOG"'
tw_check "Tarnwick still runs" kill -0 "$TW_TARNWICK_PID"
