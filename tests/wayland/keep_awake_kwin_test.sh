#!/usr/bin/env bash
# The built tarnwick on a private KWin (run through with_kwin.sh, which names
# the built tarnwick and the idle watcher in desktop entries of its own, so
# that KWin lists its fake input to them), with a private session bus that
# carries a stand-in of KDE's desktop portal (desktop_services.py kde-portal:
# org.freedesktop.portal.Inhibit, and a RemoteDesktop interface as KDE's
# portal offers). Watched from outside by tarnwick_idle_watch.
#   1. A copy of the program that no desktop entry names (a build tree, a
#      user's own entry that hides the package's): KWin lists no fake input,
#      so Tarnwick says at start-up that the portal's idle inhibit keeps the
#      session awake, a start is accepted, and the inhibit is held while
#      protection is on and given back when it goes off.
#   2. The named program: nudges through KWin's fake input, each counted by
#      KWin's idle notification, KWin never idle for threshold + interval +
#      2 s, and a busy user (the watcher's hand, KWin's fake input too) holds
#      them back; they start again a threshold after the user stops.
# Driven through the command line; no tray host is needed.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
services="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/desktop_services.py"
threshold=15   # the shortest idle threshold the settings allow
interval=10    # every_10: the shortest fixed jiggle interval
limit=$((threshold + interval + 2))
nudges=${TW_KWIN_NUDGES:-2}   # nudges watched while the user is idle (more: a longer run)
busy_moves=12                 # the busy user's moves, each after a second of quiet: longer than interval and a cycle

tw_init
[[ -n ${WAYLAND_DISPLAY:-} && -n ${XDG_RUNTIME_DIR:-} ]] || tw_fail "run through tests/wayland/with_kwin.sh"
[[ -x ${TARNWICK_BIN:-} && -x ${TARNWICK_IDLE_WATCH:-} ]] || tw_fail "TARNWICK_BIN and TARNWICK_IDLE_WATCH must name the built programs"
[[ $WAYLAND_DISPLAY == /* ]] || export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
unset DISPLAY TARNWICK_SESSION QT_QPA_PLATFORM
tw_start_bus
tw_seed_settings "$threshold" every_10

portal=$TW_DIR/portal.log
tw_spawn "$portal" /usr/bin/python3 "$services" kde-portal
tw_wait_for 15 grep -qx ready "$portal" || tw_fail "the portal stand-in did not start ($(cat "$portal"))"

mkdir -p -m 700 "$TW_DIR/runtime"
TW_HOME=$TW_DIR/home
tarnwick_env=(env HOME="$TW_HOME" XDG_CONFIG_HOME="$TW_HOME/.config" XDG_RUNTIME_DIR="$TW_DIR/runtime")
# Starts a program as Tarnwick; waits for its start-up line, which must match $2.
start_tarnwick() {
  TW_LOG=$TW_DIR/tarnwick.$1.log
  tw_spawn "$TW_LOG" "${tarnwick_env[@]}" "$program"
  TW_TARNWICK_PID=$TW_LAST_PID
  tw_wait_for 30 grep -qE -- " - INFO - Session: wayland \(a compositor answers on WAYLAND_DISPLAY=.*\); $2\$" "$TW_LOG" ||
    tw_fail "no start-up line \"$2\" (log: $(cat "$TW_LOG"))"
  tw_say "ok: $(grep -oE 'Session: wayland.*' "$TW_LOG")"
}
command_line() {
  "${tarnwick_env[@]}" "$program" "$@" >"$TW_DIR/command.out" 2>&1 || tw_fail "tarnwick $*: $(cat "$TW_DIR/command.out")"
  cat "$TW_DIR/command.out"
}

# 1. Not named by any desktop entry.
mkdir "$TW_DIR/unnamed"
cp "$TARNWICK_BIN" "$TW_DIR/unnamed/tarnwick"
program=$TW_DIR/unnamed/tarnwick
start_tarnwick unnamed "nudge: idle inhibit \(org\.freedesktop\.portal\.Inhibit\); activity: ext_idle_notify_v1"
tw_wait_log "Nothing can nudge the pointer in this session: protection keeps it awake through an idle inhibit."
started=$(command_line --start)
tw_check "--start is accepted, and says that nothing is nudged ($started)" \
  test "$started" = "Protection is on until turned off. Tarnwick may not move the pointer here, so nothing is nudged."
tw_wait_for 20 grep -qE '^inhibit [^ ]+ flags 8: ' "$portal" || tw_fail "no idle inhibit on the portal ($(cat "$portal"))"
tw_check "--status tells that the pointer is not Tarnwick's to move" \
  eval 'command_line --status --json | grep -qF "\"input_allowed\": false"'
command_line --stop >/dev/null
tw_wait_for 20 grep -qE '^close ' "$portal" || tw_fail "the inhibit was not given back ($(cat "$portal"))"
tw_check "nothing was nudged" eval '! grep -qE "Micro-movement|Simulation failed" "$TW_LOG"'
kill "$TW_TARNWICK_PID"
tw_wait_for 10 eval '! kill -0 $TW_TARNWICK_PID' || tw_fail "the unnamed Tarnwick did not quit"

# 2. The named program.
program=$TARNWICK_BIN
tw_start_watcher "$TARNWICK_IDLE_WATCH" 1000 3000 $((limit * 1000))
watch_log=$TW_WATCH_LOG
events_after() { awk -v w="$1" -v t="$2" -v ms="$3" '$2 == w && $3 == ms && $1 >= t' "$watch_log" | wc -l; }
nudge_count() { tw_log_count "Micro-movement simulated."; }
quiet_for_a_second() { [[ $(awk '$3 == 1000 && ($2 == "idle" || $2 == "resumed") {w = $2} END {print w}' "$watch_log") == idle ]]; }

start_tarnwick named "nudge: org_kde_kwin_fake_input; activity: ext_idle_notify_v1"
started=$(command_line --start)
tw_check "--start answers that protection is on ($started)" test "$started" = "Protection is on until turned off."
tw_wait_log "Guard service enabled."

# The user's last move, after three seconds of quiet (see keep_awake_sway_test.sh).
tw_wait_for 15 eval '[[ $(events_after idle 0 3000) -ge 1 ]]' || tw_fail "KWin did not go idle for 3 s"
rested_at=$(tw_move_hand)
tw_say "the user rests from $rested_at"
tw_wait_for $((threshold + nudges * (interval + 5) + 10)) eval '[[ $(nudge_count) -ge $nudges ]]' ||
  tw_fail "fewer than $nudges nudges while the user was idle (log: $(cat "$TW_LOG"))"
tw_wait_for 10 eval '[[ $(events_after resumed $rested_at+0.5 1000) -ge $nudges ]]' ||
  tw_fail "KWin counted $(events_after resumed "$rested_at+0.5" 1000) of $nudges nudges"
seen=$(awk -v t="$rested_at" '$2 == "resumed" && $3 == 1000 && $1 >= t + 0.5 {print $1}' "$watch_log")
tw_say "nudges seen by KWin, in seconds after rest: $(echo "$seen" | awk -v t="$rested_at" '{printf "%.2f ", $1 - t}')"
tw_check "each nudge logged was counted by KWin, and nothing else was" \
  test "$(echo "$seen" | grep -c .)" -eq "$(nudge_count)"
# KWin's idle timers are Qt's coarse timers, which may fire up to 5 % early:
# the threshold's own notification says "idle" up to 0.75 s before 15 s.
early=$(awk -v th="$threshold" 'BEGIN {print th * 0.95 - 0.05}')
tw_check "the first nudge came at the threshold (within 5 s; KWin's timers up to 5 % early)" \
  awk -v a="$rested_at" -v b="$(echo "$seen" | head -n1)" -v lo="$early" -v th="$threshold" 'BEGIN {exit !(b - a >= lo && b - a <= th + 5)}'

# The busy user, from right after a nudge.
busy_from=$(nudge_count)
for ((i = 0; i < busy_moves; i++)); do
  tw_wait_for 10 quiet_for_a_second || tw_fail "KWin did not go idle for a second"
  last_move=$(tw_move_hand)
done
tw_check "no nudge while the user was busy" test "$(nudge_count)" -eq "$busy_from"
tw_wait_for $((threshold + interval + 10)) eval '[[ $(nudge_count) -gt $busy_from ]]' || tw_fail "no nudge after the user stopped"
tw_wait_for 10 eval '[[ $(events_after resumed $last_move+0.5 1000) -ge 1 ]]' || tw_fail "KWin did not count that nudge"
next=$(awk -v t="$last_move" '$2 == "resumed" && $3 == 1000 && $1 >= t + 0.5 {print $1; exit}' "$watch_log")
tw_say "the first nudge after the busy stretch came $(awk -v a="$last_move" -v b="$next" 'BEGIN {printf "%.2f", b - a}') s after the last move"
tw_check "it came no earlier than the threshold after the last move (KWin's 5 %), and within threshold + 6 s" \
  awk -v a="$last_move" -v b="$next" -v lo="$early" -v th="$threshold" 'BEGIN {exit !(b - a >= lo && b - a <= th + 6)}'

tw_check "KWin never stayed idle for threshold + interval + 2 s" test "$(events_after idle "$rested_at" $((limit * 1000)))" -eq 0
tw_check "no idle inhibit was asked for by the named program" test "$(grep -cE '^inhibit ' "$portal")" -eq 1
tw_check "KDE's RemoteDesktop portal was never driven" eval '! grep -qvE "^(ready|inhibit |close |asked RemoteDesktop version|caller gone )" "$portal"'
tw_check "no error in Tarnwick's logs" eval '! grep -q " - ERROR - " "$TW_DIR"/tarnwick.*.log'
tw_check "Tarnwick still runs" kill -0 "$TW_TARNWICK_PID"
