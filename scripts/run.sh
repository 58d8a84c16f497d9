#!/usr/bin/env bash
# Builds Tarnwick and runs it.
#
# In a graphical session (DISPLAY set) Tarnwick starts there and lives in the
# system tray until you choose "Quit Tarnwick" from its menu.
#
# Without a display (or with TARNWICK_DEMO=1) it shows Tarnwick at work for a
# minute on a private virtual desktop: a virtual X display, a system tray, a
# session bus and a notification daemon. It turns protection on through the
# tray menu as a user would, stays idle, and prints what happens: Tarnwick's
# log, its notifications, each nudge of the pointer as another X client sees
# it (position before and after), and the X server's idle time, which the
# nudges keep below the idle threshold plus the jiggle interval. It then quits
# Tarnwick through its menu and leaves a screenshot.
#   TARNWICK_DEMO_SECONDS   how long to watch (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh --run
cmake --preset dev >/dev/null
cmake --build --preset dev --target tarnwick tarnwick_pointer_watch
bin="$root/build/dev/tarnwick"

if [[ -n ${DISPLAY:-} && ${TARNWICK_DEMO:-0} != 1 ]]; then
  echo "Starting Tarnwick on $DISPLAY; it is in the system tray (Quit Tarnwick ends it)."
  exec "$bin"
fi

seconds=${TARNWICK_DEMO_SECONDS:-60}
out="$root/build/dev/run"
mkdir -p "$out"
TARNWICK_BIN=$bin
TARNWICK_POINTER_WATCH="$root/build/dev/tests/e2e/tarnwick_pointer_watch"
TW_ARTEFACTS=$out
source "$root/tests/e2e/harness.sh"
say() { printf '[run %5.1fs] %s\n' "$(awk -v a="$t0" -v b="$(tw_now)" 'BEGIN {print b - a}')" "$*"; }

t0=$(tw_now)
tw_init
tw_start_desktop
say "private desktop ready: display $DISPLAY, tray (trayer), session bus, notifications (dunst)"
tw_start_tarnwick
say "Tarnwick is in the tray (its log is copied to $out/tarnwick.log at the end)"
tw_start_pointer_watch

say "menu: Idle Threshold > 15 seconds (so that the minute shows several nudges)"
tw_choose_sub "Idle Threshold" "15 seconds"
say "menu: Until Turned Off"
tw_choose "Until Turned Off"
xdotool mousemove 640 400
say "the user leaves the pointer at 640,400 and goes idle"
rest=$(tw_now)

shown_log=0 shown_notes=0 shown_moves=0 max_idle=0 nudges=0 last_idle_report=0
report() {
  local lines
  mapfile -t lines < <(tail -n +$((shown_log + 1)) "$TW_LOG")
  for line in "${lines[@]}"; do say "tarnwick: $line"; done
  shown_log=$((shown_log + ${#lines[@]}))
  mapfile -t lines < <(tw_notifications | tail -n +$((shown_notes + 1)))
  for line in "${lines[@]}"; do say "notification: $line"; done
  shown_notes=$((shown_notes + ${#lines[@]}))
  # Positions another X client saw since the user went idle.
  mapfile -t lines < <(awk -v t="$rest" '$1 ~ /^[0-9]/ && $1 >= t {print $2 "," $3}' "$TW_POINTER_LOG" |
    tail -n +$((shown_moves + 1)))
  for line in "${lines[@]}"; do
    if [[ $line == 639,399 ]]; then
      nudges=$((nudges + 1))
      say "pointer: 640,400 -> 639,399 (nudge $nudges)"
    else
      say "pointer: -> $line"
    fi
  done
  shown_moves=$((shown_moves + ${#lines[@]}))
}

while :; do
  elapsed=$(awk -v a="$rest" -v b="$(tw_now)" 'BEGIN {print int(b - a)}')
  ((elapsed < seconds)) || break
  report
  idle=$(tw_x_idle_ms)
  ((idle > max_idle)) && max_idle=$idle
  if ((elapsed - last_idle_report >= 5)); then
    say "X idle time $((idle / 1000)).$(((idle % 1000) / 100)) s (pointer at $(tw_pointer | tr ' ' ,))"
    last_idle_report=$elapsed
  fi
  sleep 0.5
done
report

shot=$(tw_screenshot tarnwick-demo)
pointer_at_end=$(tw_pointer | tr ' ' ,)
say "menu: Quit Tarnwick"
tw_choose "Quit Tarnwick"
status=$(tw_tarnwick_status 15 || echo "did not end")
report
echo
echo "Summary of $seconds s idle with protection on (threshold 15 s, interval random 5-15 s):"
echo "  nudges seen from outside:   $nudges (\"Micro-movement simulated.\" logged $(tw_log_count "Micro-movement simulated.") times)"
echo "  largest X idle time:        $((max_idle / 1000)).$(((max_idle % 1000) / 100)) s (bound: 15 + 15 + 2 = 32 s)"
echo "  pointer at the end:         $pointer_at_end (where the user left it: 640,400)"
echo "  Quit Tarnwick exit status:  $status"
# The scratch folder goes when this script ends; the log and the notifications stay beside the screenshot.
cp "$TW_LOG" "$out/tarnwick.log"
tw_notifications >"$out/notifications.txt"
echo "  screenshot:                 $shot"
echo "  Tarnwick's log:             $out/tarnwick.log"
echo "  notifications seen:         $out/notifications.txt ($(wc -l <"$out/notifications.txt"))"
