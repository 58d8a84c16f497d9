#!/usr/bin/env bash
# Tarnwick's main job: with protection on and the user idle, the pointer is
# nudged to (x-1, y-1) and straight back once the idle threshold has passed,
# then again after every jiggle interval; each nudge resets the X server's idle
# time, which therefore never exceeds threshold + interval + 2 seconds.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
threshold=15
interval=10
tw_init
tw_seed_settings "$threshold" every_10
tw_start_desktop
tw_start_tarnwick
tw_start_pointer_watch

# The X idle time, sampled twice a second for the whole test: "<time> <ms>".
idle_log="$TW_DIR/x-idle.log"
tw_spawn "$idle_log" bash -c 'while :; do echo "$(date +%s.%N) $(xprintidle)"; sleep 0.5; done'

tw_choose "Until Turned Off"
tw_wait_log "Guard service enabled."
# The user puts the pointer down and leaves it: the last activity. From here
# to the end the pointer must stay still (no clicks, no menu): the test counts
# on nothing but Tarnwick's nudges moving it.
xdotool mousemove 640 400
rested_at=$(tw_now)
tw_say "pointer at rest at 640 400"

# First nudge: not before the threshold, and within a cycle or two after it.
tw_wait_for $((threshold + 12)) tw_logged "Micro-movement simulated." ||
  tw_fail "no nudge within $((threshold + 12)) s of rest"
first_at=$(tw_now)
tw_wait_for $((interval + 12)) eval '[[ $(tw_log_count "Micro-movement simulated.") -ge 2 ]]' ||
  tw_fail "no second nudge within $((interval + 12)) s"
tw_check "the pointer is back where the user left it" test "$(tw_pointer)" = "640 400"
tw_say "screenshot: $(tw_screenshot keep-awake)"

# What another client saw: each nudge goes to (639, 399) and back to (640, 400).
moves=$(awk -v t="$rested_at" '$1 ~ /^[0-9]/ && $1 >= t {print $2, $3}' "$TW_POINTER_LOG")
tw_say "pointer positions seen after rest: $(echo "$moves" | tr '\n' ',' )"
nudges=$(awk -v t="$rested_at" '
  $1 !~ /^[0-9]/ { next }
  {
    here = $2 " " $3
    if ($1 >= t) {
      if (prev == "640 400" && here == "639 399") out = $1
      else if (out != "" && here == "640 400") { print out, $1; out = "" }
    }
    prev = here
  }' "$TW_POINTER_LOG")
tw_check "two nudges to (639, 399) and back were seen from outside" test "$(echo "$nudges" | grep -c .)" -ge 2
tw_check "nothing but the nudges moved the pointer" \
  test -z "$(echo "$moves" | grep -vxE '640 400|639 399')"
first_nudge=$(echo "$nudges" | head -n1 | cut -d' ' -f1)
second_nudge=$(echo "$nudges" | sed -n 2p | cut -d' ' -f1)
tw_say "first nudge $(awk -v a="$rested_at" -v b="$first_nudge" 'BEGIN {printf "%.2f", b - a}') s after rest"
tw_check "the first nudge came no earlier than the threshold" \
  awk -v a="$rested_at" -v b="$first_nudge" -v th="$threshold" 'BEGIN {exit !(b - a >= th - 0.05)}'
tw_check "the first nudge came within threshold + 3 s" \
  awk -v a="$rested_at" -v b="$first_nudge" -v th="$threshold" 'BEGIN {exit !(b - a <= th + 3)}'
tw_check "the back move follows a quarter of a second later" \
  awk -v p="$(echo "$nudges" | head -n1)" 'BEGIN {split(p, t, " "); d = t[2] - t[1]; exit !(d >= 0.2 && d <= 1.5)}'
tw_check "the second nudge waited the interval (10 s) plus the loop's 1.25 s" \
  awk -v a="$first_nudge" -v b="$second_nudge" -v iv="$interval" 'BEGIN {d = b - a; exit !(d >= iv + 1 && d <= iv + 4)}'

# The X server's idle time: reset by every nudge, never above threshold + interval + 2 s.
max_idle=$(awk -v t="$rested_at" '$1 >= t && $2 > m {m = $2} END {print m + 0}' "$idle_log")
tw_say "largest X idle time while protected: $max_idle ms"
tw_check "X idle time stayed below threshold + interval + 2 s" test "$max_idle" -le $(((threshold + interval + 2) * 1000))
after_first=$(awk -v t="$first_nudge" '$1 >= t + 0.3 {print $2; exit}' "$idle_log")
tw_check "the first nudge reset the X idle time (next sample: $after_first ms)" test "${after_first:-99999}" -lt 1500
