# Sourced by the Mutter and GNOME Shell tests, after the idle watcher has
# started (mutter_idle_watch.py through tw_start_watcher) and Tarnwick's
# protection is on with the settings $threshold and $interval.
#   events_after WHAT T          how many watcher lines WHAT came at or after T
#   nudge_count                  how many nudges Tarnwick logged
#   check_nudges_counted N       waits for a second of quiet, then for N nudges,
#                                and checks that Mutter counted each, and
#                                nothing else, the interval apart; sets rested_at

events_after() { awk -v w="$1" -v t="$2" '$1 >= t && substr($0, index($0, " ") + 1) == w' "$TW_WATCH_LOG" | wc -l; }
nudge_count() { tw_log_count "Micro-movement simulated."; }

check_nudges_counted() {
  local nudges=$1 from want seen
  # From a second of quiet on (the watcher's last word is "idle"), nothing but Tarnwick moves.
  tw_wait_for 15 eval '[[ $(tail -n1 "$TW_WATCH_LOG" | cut -d" " -f2) == idle ]]' ||
    tw_fail "Mutter did not go idle for a second"
  rested_at=$(tw_now)
  from=$(nudge_count)
  want=$((from + nudges))
  tw_wait_for $((threshold + nudges * (interval + 5) + 10)) eval '[[ $(nudge_count) -ge $want ]]' ||
    tw_fail "fewer than $nudges nudges while the user was idle (log: $TW_LOG)"
  tw_wait_for 10 eval '[[ $(events_after resumed $rested_at) -ge $nudges ]]' ||
    tw_fail "Mutter counted $(events_after resumed "$rested_at") of $nudges nudges"
  seen=$(awk -v t="$rested_at" '$2 == "resumed" && $1 >= t {print $1}' "$TW_WATCH_LOG")
  tw_say "nudges seen by Mutter, in seconds after rest: $(echo "$seen" | awk -v t="$rested_at" '{printf "%.2f ", $1 - t}')"
  tw_check "each nudge logged was counted by Mutter, and nothing else was" \
    test "$(echo "$seen" | grep -c .)" -eq "$(($(nudge_count) - from))"
  tw_check "the nudges came the interval ($interval s) plus the loop's 1.25 s apart" \
    awk -v iv="$interval" 'NR > 1 {d = $1 - p; if (d < iv + 1 || d > iv + 4) bad = 1} {p = $1} END {exit bad}' <<<"$seen"
}
