#!/usr/bin/env bash
# The keep-awake loop a Linux user might write with xdotool and xprintidle, as
# the yardstick of scripts/bench.sh. It does what Tarnwick does with protection
# on: once the user has been idle for THRESHOLD seconds it nudges the pointer
# one pixel up and left and straight back, waits INTERVAL seconds, and goes on
# nudging for as long as the user stays away.
#   xdotool_nudge_loop.sh THRESHOLD_SECONDS INTERVAL_SECONDS
set -u
threshold_ms=$(($1 * 1000))
interval=$2
nudged_at_ms=0

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

while :; do
  idle_ms=$(xprintidle)
  # A nudge resets the X idle time too: the user is still away while the idle
  # time reaches back to the last nudge.
  if ((idle_ms >= threshold_ms)) || ((nudged_at_ms > 0 && idle_ms + 1500 >= $(now_ms) - nudged_at_ms)); then
    eval "$(xdotool getmouselocation --shell)"
    xdotool mousemove $((X - 1)) $((Y - 1))
    sleep 0.25
    xdotool mousemove "$X" "$Y"
    nudged_at_ms=$(now_ms)
    sleep "$interval"
  else
    nudged_at_ms=0
  fi
  sleep 1
done
