#!/usr/bin/env bash
# The built tarnwick on a private headless sway (run through with_sway.sh)
# and a private session bus, watched from outside by a client of the test's
# own (tarnwick_idle_watch): with protection on and the user idle, nudges come
# at the interval and the compositor never stays idle for threshold +
# interval + 2 s; a busy user (the watcher's own virtual pointer) holds the
# nudges back, and they start again a threshold after the user stops. No tray
# host is needed: the test drives Tarnwick through its command line.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
threshold=15   # the shortest idle threshold the settings allow
interval=10    # every_10: the shortest fixed jiggle interval
limit=$((threshold + interval + 2))
nudges=${TW_SWAY_NUDGES:-4}   # nudges watched while the user is idle (more: a longer run)
busy_moves=20                 # the busy user's moves, each a second of quiet after the last

tw_init
[[ -n ${WAYLAND_DISPLAY:-} && -n ${XDG_RUNTIME_DIR:-} ]] || tw_fail "run through tests/wayland/with_sway.sh"
[[ -x ${TARNWICK_BIN:-} && -x ${TARNWICK_IDLE_WATCH:-} ]] || tw_fail "TARNWICK_BIN and TARNWICK_IDLE_WATCH must name the built programs"
# The socket by its full path, so that Tarnwick can have a runtime folder of its own.
[[ $WAYLAND_DISPLAY == /* ]] || export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
unset DISPLAY TARNWICK_SESSION QT_QPA_PLATFORM
tw_start_bus
tw_seed_settings "$threshold" every_10

# The watcher: an idle notification of one second (each nudge shows as a
# "resumed" after a second of quiet), one of three seconds, and one of the
# limit (must never fire while protected), and the user's hand, moved by a
# line "move" on its input.
tw_start_watcher "$TARNWICK_IDLE_WATCH" 1000 3000 $((limit * 1000))
watch_log=$TW_WATCH_LOG

# Counts of the watcher's lines: events of one notification after a time.
events_after() { awk -v w="$1" -v t="$2" -v ms="$3" '$2 == w && $3 == ms && $1 >= t' "$watch_log" | wc -l; }
nudge_count() { tw_log_count "Micro-movement simulated."; }
# Whether the compositor's last word on the one-second notification is "idle".
quiet_for_a_second() { [[ $(awk '$3 == 1000 && ($2 == "idle" || $2 == "resumed") {w = $2} END {print w}' "$watch_log") == idle ]]; }

mkdir -p -m 700 "$TW_DIR/runtime"
TW_HOME=$TW_DIR/home
TW_LOG=$TW_DIR/tarnwick.log
tarnwick_env=(env HOME="$TW_HOME" XDG_CONFIG_HOME="$TW_HOME/.config" XDG_RUNTIME_DIR="$TW_DIR/runtime")
tw_spawn "$TW_LOG" "${tarnwick_env[@]}" "$TARNWICK_BIN"
TW_TARNWICK_PID=$TW_LAST_PID
session_line=" - INFO - Session: wayland \(a compositor answers on WAYLAND_DISPLAY=.*\); nudge: zwlr_virtual_pointer_v1; activity: org_kde_kwin_idle$"
tw_wait_for 30 grep -qE -- "$session_line" "$TW_LOG" || tw_fail "no start-up line naming the Wayland session (log: $(cat "$TW_LOG"))"
tw_say "ok: $(grep -oE 'Session: wayland.*' "$TW_LOG")"
"${tarnwick_env[@]}" "$TARNWICK_BIN" --start >"$TW_DIR/start.out" 2>&1 || tw_fail "tarnwick --start: $(cat "$TW_DIR/start.out")"
# The compositor offers a virtual pointer, so Tarnwick counts itself allowed to move it.
tw_check "--start answers that protection is on, with nothing said against moving the pointer" \
  test "$(cat "$TW_DIR/start.out")" = "Protection is on until turned off."
tw_wait_log "Guard service enabled."

# The user's last move; from here the hand rests. It comes after three
# seconds of quiet, once Tarnwick's own notification (two seconds) has said
# idle: a move before that is taken for the start of Tarnwick's own watch.
tw_wait_for 15 eval '[[ $(events_after idle 0 3000) -ge 1 ]]' || tw_fail "the compositor did not go idle for 3 s"
rested_at=$(tw_move_hand)
tw_say "the user rests from $rested_at"
tw_wait_for $((threshold + nudges * (interval + 5) + 10)) eval '[[ $(nudge_count) -ge $nudges ]]' ||
  tw_fail "fewer than $nudges nudges while the user was idle (log: $TW_LOG)"
# Each nudge is seen from outside: a "resumed" after the second of quiet before it.
tw_wait_for 10 eval '[[ $(events_after resumed $rested_at+0.5 1000) -ge $nudges ]]' ||
  tw_fail "the compositor counted $(events_after resumed "$rested_at+0.5" 1000) of $nudges nudges"
seen=$(awk -v t="$rested_at" '$2 == "resumed" && $3 == 1000 && $1 >= t + 0.5 {print $1}' "$watch_log")
tw_say "nudges seen by the compositor, in seconds after rest: $(echo "$seen" | awk -v t="$rested_at" '{printf "%.2f ", $1 - t}')"
tw_check "each nudge logged was counted by the compositor, and nothing else was" \
  test "$(echo "$seen" | grep -c .)" -eq "$(nudge_count)"
first=$(echo "$seen" | head -n1)
# The compositor tells when input resumes and when it has been quiet for two
# seconds, so the guard sees the user's move as activity until that quiet is
# told: the first nudge comes up to two seconds and a cycle after the threshold.
tw_check "the first nudge came at the threshold (within 5 s)" \
  awk -v a="$rested_at" -v b="$first" -v th="$threshold" 'BEGIN {exit !(b - a >= th - 0.05 && b - a <= th + 5)}'
tw_check "the nudges came the interval (10 s) plus the loop's 1.25 s apart" \
  awk -v iv="$interval" 'NR > 1 {d = $1 - p; if (d < iv + 1 || d > iv + 4) bad = 1} {p = $1} END {exit bad}' <<<"$seen"

# The busy user: a move after each second of quiet, from right after a nudge
# (the guard is in its wait) for longer than threshold and interval together.
busy_from=$(nudge_count)
for ((i = 0; i < busy_moves; i++)); do
  tw_wait_for 10 quiet_for_a_second || tw_fail "the compositor did not go idle for a second"
  last_move=$(tw_move_hand)
done
tw_say "the busy stretch ended $(awk -v a="$rested_at" -v b="$last_move" 'BEGIN {printf "%.1f", b - a}') s after rest"
tw_check "no nudge while the user was busy" test "$(nudge_count)" -eq "$busy_from"
# Idle again: the next nudge comes a threshold after the guard last saw the
# user (the compositor's own two seconds of quiet, and a cycle, after the last move).
tw_wait_for $((threshold + interval + 10)) eval '[[ $(nudge_count) -gt $busy_from ]]' ||
  tw_fail "no nudge after the user stopped"
tw_wait_for 10 eval '[[ $(events_after resumed $last_move+0.5 1000) -ge 1 ]]' || tw_fail "the compositor did not count that nudge"
next=$(awk -v t="$last_move" '$2 == "resumed" && $3 == 1000 && $1 >= t + 0.5 {print $1; exit}' "$watch_log")
tw_say "the first nudge after the busy stretch came $(awk -v a="$last_move" -v b="$next" 'BEGIN {printf "%.2f", b - a}') s after the last move"
tw_check "it came no earlier than the threshold after the last move, and within threshold + 6 s" \
  awk -v a="$last_move" -v b="$next" -v th="$threshold" 'BEGIN {exit !(b - a >= th - 0.05 && b - a <= th + 6)}'

# The compositor's idle time, from outside: the longest quiet between two
# inputs it counted, and the notification of the limit never fired.
longest=$(awk -v t="$rested_at" '$2 == "resumed" && $3 == 1000 && $1 >= t {if (p) {d = $1 - p; if (d > m) m = d}; p = $1} END {printf "%.2f", m}' "$watch_log")
tw_say "the longest quiet the compositor saw while protected: $longest s (limit $limit s)"
tw_check "the compositor never stayed idle for threshold + interval + 2 s" test "$(events_after idle "$rested_at" $((limit * 1000)))" -eq 0
tw_check "no error in Tarnwick's log" eval '! grep -q " - ERROR - " "$TW_LOG"'
tw_check "Tarnwick still runs" kill -0 "$TW_TARNWICK_PID"
