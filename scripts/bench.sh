#!/usr/bin/env bash
# What keeping the session awake costs: Tarnwick's CPU time, peak resident
# memory and voluntary context switches over one idle minute, with protection
# off and with protection on, side by side with a shell loop built on xdotool
# and xprintidle that does the same idle-aware nudging (what a Linux user would
# otherwise write: tests/e2e/xdotool_nudge_loop.sh), and the ratios.
#
# All three runs happen one after another on one private virtual desktop
# (display, tray, session bus, notifications), with the same settings: idle
# threshold 15 s, a nudge every 10 s. Each run is measured from the start of
# its process to its end, children included; Tarnwick is started, switched on
# through its tray menu and quit through it, as a user would.
#   TARNWICK_BENCH_SECONDS   length of each idle run (default 60)
#   TARNWICK_BENCH_PRESET    CMake preset to build (default release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${TARNWICK_BENCH_SECONDS:-60}
preset=${TARNWICK_BENCH_PRESET:-release}

scripts/install-deps.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target tarnwick tarnwick_pointer_watch tarnwick_rusage
build="$root/build/$preset"
TARNWICK_BIN="$build/tarnwick"
TARNWICK_POINTER_WATCH="$build/tests/e2e/tarnwick_pointer_watch"
rusage="$build/tests/e2e/tarnwick_rusage"
source "$root/tests/e2e/harness.sh"

tw_init
tw_start_desktop
tw_start_pointer_watch
echo "Benchmark on display $DISPLAY: $seconds s idle per run, threshold 15 s, nudge every 10 s ($preset build)"

# Nudges seen from outside since time $1 (moves to one pixel up-left of the rest position).
nudges_since() { awk -v t="$1" '$1 ~ /^[0-9]/ && $1 >= t && $2 == 639 && $3 == 399' "$TW_POINTER_LOG" | wc -l; }

# One Tarnwick run: $1 is "off" or "on".
run_tarnwick() {
  local condition=$1 report="$TW_DIR/rusage-tarnwick-$1.txt" started idle_from status
  rm -rf "$TW_DIR/home/.config/tarnwick"
  tw_seed_settings 15 every_10
  started=$(tw_now)
  TW_TARNWICK_PREFIX=("$rusage" "$report")
  tw_start_tarnwick
  [[ $condition == on ]] && tw_choose 1
  xdotool mousemove 640 400
  idle_from=$(tw_now)
  sleep "$seconds"
  echo "nudges=$(nudges_since "$idle_from")" >"$report.nudges"
  tw_choose 10
  status=$(tw_tarnwick_status 20) || tw_fail "Tarnwick did not quit"
  [[ $status == 0 ]] || tw_fail "Tarnwick quit with status $status"
  echo "wall=$(awk -v a="$started" -v b="$(tw_now)" 'BEGIN {printf "%.1f", b - a}')" >>"$report.nudges"
  echo "  Tarnwick, protection $condition: done"
}

run_loop() {
  local report="$TW_DIR/rusage-loop.txt" started idle_from pid
  xdotool mousemove 640 400
  started=$(tw_now)
  idle_from=$started
  tw_spawn "$TW_DIR/loop.log" "$rusage" "$report" bash "$root/tests/e2e/xdotool_nudge_loop.sh" 15 10
  pid=$TW_LAST_PID
  sleep "$seconds"
  echo "nudges=$(nudges_since "$idle_from")" >"$report.nudges"
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  echo "wall=$(awk -v a="$started" -v b="$(tw_now)" 'BEGIN {printf "%.1f", b - a}')" >>"$report.nudges"
  echo "  xdotool loop: done"
}

run_tarnwick off
run_tarnwick on
run_loop

field() { sed -n "s/.*\\b$2=\\([0-9.]*\\).*/\\1/p" "$1" | head -n1; }
row() {
  local name=$1 file=$2
  printf '%-26s %10s %14s %20s %8s %8s\n' "$name" "$(field "$file" cpu_seconds)" \
    "$(awk -v k="$(field "$file" max_rss_kb)" 'BEGIN {printf "%.1f", k / 1024}')" \
    "$(field "$file" voluntary_switches)" "$(field "$file.nudges" nudges)" "$(field "$file.nudges" wall)"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }
ratios() {
  local name=$1 file=$2 loop="$TW_DIR/rusage-loop.txt"
  printf '%-26s %10s %14s %20s\n' "$name" \
    "$(ratio "$(field "$file" cpu_seconds)" "$(field "$loop" cpu_seconds)")" \
    "$(ratio "$(field "$file" max_rss_kb)" "$(field "$loop" max_rss_kb)")" \
    "$(ratio "$(field "$file" voluntary_switches)" "$(field "$loop" voluntary_switches)")"
}

echo
printf '%-26s %10s %14s %20s %8s %8s\n' "" "CPU s" "peak RSS MiB" "voluntary switches" "nudges" "wall s"
row "Tarnwick, protection off" "$TW_DIR/rusage-tarnwick-off.txt"
row "Tarnwick, protection on" "$TW_DIR/rusage-tarnwick-on.txt"
row "xdotool loop" "$TW_DIR/rusage-loop.txt"
echo
printf '%-26s %10s %14s %20s\n' "Tarnwick ÷ xdotool loop" "CPU" "peak RSS" "voluntary switches"
ratios "protection off" "$TW_DIR/rusage-tarnwick-off.txt"
ratios "protection on" "$TW_DIR/rusage-tarnwick-on.txt"
