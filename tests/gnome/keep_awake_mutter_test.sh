#!/usr/bin/env bash
# The built tarnwick on a private headless Mutter (run through with_mutter.sh,
# whose portal backend grants the RemoteDesktop request), watched from outside
# through Mutter's idle monitor (mutter_idle_watch.py): the start-up line names
# the portal and Mutter's idle monitor, the portal's consent is granted, and
# with protection on and the user idle, nudges come at the interval, each
# counted by Mutter, which never stays idle for threshold + interval + 2 s;
# a busy user (a remote desktop session of the watcher's own) holds the
# nudges back, and they start again a threshold after the user stops.
# Then the desktop ends remote control (as GNOME's top bar does): Tarnwick
# says so and --status says it may not move the pointer. With
# TARNWICK_PORTAL_ANSWER=deny the request is refused instead, Tarnwick says
# that it may not move the pointer, and a --start asks again and is answered
# at once in GNOME's words.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
threshold=15
interval=10
limit=$((threshold + interval + 2))
nudges=${TW_MUTTER_NUDGES:-3}

tw_init
[[ -n ${WAYLAND_DISPLAY:-} && -n ${DBUS_SESSION_BUS_ADDRESS:-} ]] || tw_fail "run through tests/gnome/with_mutter.sh"
[[ -x ${TARNWICK_BIN:-} ]] || tw_fail "TARNWICK_BIN must name the built program"
[[ $WAYLAND_DISPLAY == /* ]] || export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
unset DISPLAY TARNWICK_SESSION QT_QPA_PLATFORM
tw_seed_settings "$threshold" every_10

tw_start_watcher /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/mutter_idle_watch.py" $((limit * 1000))
source "$(dirname "${BASH_SOURCE[0]}")/mutter_nudges.sh"

mkdir -p -m 700 "$TW_DIR/runtime"
TW_HOME=$TW_DIR/home
TW_LOG=$TW_DIR/tarnwick.log
tarnwick_env=(env HOME="$TW_HOME" XDG_CONFIG_HOME="$TW_HOME/.config" XDG_RUNTIME_DIR="$TW_DIR/runtime")
tw_spawn "$TW_LOG" "${tarnwick_env[@]}" "$TARNWICK_BIN"
TW_TARNWICK_PID=$TW_LAST_PID
tw_wait_for 30 grep -qE -- " - INFO - Session: wayland .*; nudge: RemoteDesktop portal; activity: org.gnome.Mutter.IdleMonitor$" "$TW_LOG" ||
  tw_fail "no start-up line naming the portal and Mutter's idle monitor (log: $(cat "$TW_LOG"))"
tw_say "ok: $(grep -oE 'Session: wayland.*' "$TW_LOG")"
status_json() { "${tarnwick_env[@]}" "$TARNWICK_BIN" --status --json 2>&1; }
if [[ ${TARNWICK_PORTAL_ANSWER:-grant} == deny ]]; then
  tw_wait_log "RemoteDesktop portal: denied by the user" 30
  tw_check "the status says Tarnwick may not move the pointer" eval 'status_json | grep -q "\"input_allowed\": false"'
  # A start asks again and is answered at once in GNOME's words, not after the alert.
  status=0
  "${tarnwick_env[@]}" "$TARNWICK_BIN" --start >"$TW_DIR/start.out" 2>&1 || status=$?
  tw_say "tarnwick --start -> $status: $(cat "$TW_DIR/start.out")"
  tw_check "the refused start exits 1 with GNOME's reason" eval '[[ $status == 1 ]] && grep -q "GNOME" "$TW_DIR/start.out"'
  tw_check "consent was asked again" eval '[[ $(grep -c "RemoteDesktop portal 1: asking for the pointer" "$TW_LOG") -ge 2 ]]'
  tw_check "Tarnwick still runs" kill -0 "$TW_TARNWICK_PID"
  exit 0
fi
tw_wait_log "RemoteDesktop portal: pointer granted" 30
tw_check "the status says Tarnwick may move the pointer" eval 'status_json | grep -q "\"input_allowed\": true"'
"${tarnwick_env[@]}" "$TARNWICK_BIN" --start >"$TW_DIR/start.out" 2>&1 || tw_fail "tarnwick --start: $(cat "$TW_DIR/start.out")"
tw_wait_log "Guard service enabled."

check_nudges_counted "$nudges"

# The busy user: a move after each second of quiet, from right after a nudge,
# for longer than threshold and interval together. Mutter counts the moves,
# and Tarnwick takes them for the user's: no nudge until the threshold has
# passed after the last.
# The first second of quiet may only follow the next nudge, up to an interval away.
quiet=$(events_after "idle 1000" 0)
tw_wait_for $((interval + 5)) eval '[[ $(events_after "idle 1000" 0) -gt $quiet ]]' || tw_fail "Mutter did not go idle for a second"
busy_from=$(nudge_count)
for ((i = 0; i < 20; i++)); do
  ((i == 0)) || {
    quiet=$(events_after "idle 1000" 0)
    tw_wait_for 10 eval '[[ $(events_after "idle 1000" 0) -gt $quiet ]]' || tw_fail "Mutter did not go idle for a second"
  }
  last_move=$(tw_move_hand)
done
tw_check "no nudge while the user was busy" test "$(nudge_count)" -eq "$busy_from"
tw_wait_for $((threshold + interval + 10)) eval '[[ $(nudge_count) -gt $busy_from ]]' || tw_fail "no nudge after the user stopped"
tw_wait_for 10 eval '[[ $(events_after resumed $last_move+0.5) -ge 1 ]]' || tw_fail "Mutter did not count that nudge"
next=$(awk -v t="$last_move" '$2 == "resumed" && $1 >= t + 0.5 {print $1; exit}' "$TW_WATCH_LOG")
tw_say "the first nudge after the busy stretch came $(awk -v a="$last_move" -v b="$next" 'BEGIN {printf "%.2f", b - a}') s after the last move"
tw_check "it came no earlier than the threshold after the last move, and within threshold + 4 s" \
  awk -v a="$last_move" -v b="$next" -v th="$threshold" 'BEGIN {exit !(b - a >= th - 0.05 && b - a <= th + 4)}'
tw_check "Mutter never stayed idle for threshold + interval + 2 s" test "$(events_after "idle $((limit * 1000))" "$rested_at")" -eq 0
tw_check "no error in Tarnwick's log" eval '! grep -q " - ERROR - " "$TW_LOG"'
tw_check "Tarnwick still runs" kill -0 "$TW_TARNWICK_PID"

# GNOME's top bar ends remote control: Tarnwick says so once and --status says it may not move the pointer.
gdbus call --session --dest org.freedesktop.impl.portal.desktop.tarnwicktest --object-path /org/freedesktop/portal/desktop \
  --method org.tarnwick.Test.EndRemoteControl >/dev/null || tw_fail "the test backend did not end remote control"
tw_wait_log "RemoteDesktop portal: session closed" 10
tw_wait_log "Input control was taken back" 10
tw_check "--status says protection is on but may not move the pointer" eval \
  '"${tarnwick_env[@]}" "$TARNWICK_BIN" --status | grep -qxF "Protection is on until turned off. Tarnwick may not move the pointer here, so nothing is nudged."'
tw_check "Tarnwick still runs" kill -0 "$TW_TARNWICK_PID"
