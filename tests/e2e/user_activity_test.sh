#!/usr/bin/env bash
# A user who is busy is never nudged: with protection on, moving the pointer
# every second, or typing every second with the pointer still, keeps the
# nudges away for longer than the idle threshold; once the user stops, the
# nudge comes (so the quiet phases are not quiet for another reason).
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
threshold=15
phase=$((threshold + 7))
tw_init
tw_seed_settings "$threshold" every_10
tw_start_desktop
tw_start_tarnwick
tw_start_pointer_watch
tw_choose "Until Turned Off"
tw_wait_log "Guard service enabled."

tw_say "moving the pointer every second for $phase s"
for ((i = 0; i < phase; i++)); do
  xdotool mousemove $((300 + i)) 300
  sleep 1
done
tw_check "no nudge while the user moves the pointer" test "$(tw_log_count "Micro-movement simulated.")" -eq 0

# The pointer must stay still from here on (no clicks, no menu): the test checks
# that typing alone holds the nudges off, and that nothing moved the pointer.
tw_say "typing every second for $phase s, pointer still"
xdotool mousemove 500 500
typing_from=$(tw_now)
for ((i = 0; i < phase; i++)); do
  xdotool key a
  last_key_at=$(tw_now)
  sleep 1
done
tw_check "no nudge while the user types" test "$(tw_log_count "Micro-movement simulated.")" -eq 0
tw_check "the pointer stayed where the user put it" \
  test -z "$(awk -v t="$typing_from" '$1 ~ /^[0-9]/ && $1 >= t && $2 " " $3 != "500 500"' "$TW_POINTER_LOG")"

tw_say "idle now"
idle_from=$last_key_at
tw_wait_for $((threshold + 12)) tw_logged "Micro-movement simulated." || tw_fail "no nudge once the user went idle"
waited=$(awk -v a="$idle_from" -v b="$(tw_now)" 'BEGIN {printf "%.1f", b - a}')
tw_say "nudged $waited s after the last key press"
tw_check "the nudge waited for the threshold after the last key" awk -v w="$waited" -v th="$threshold" 'BEGIN {exit !(w >= th - 1)}'
