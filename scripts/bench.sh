#!/usr/bin/env bash
# What Tarnwick costs while it sits in the tray, side by side with the floor
# for any tray program on Qt 6 (bench/qt_floor.cpp: a tray icon with a ten-row
# menu, opened once, and a one-second timer that sets its tooltip).
#
# Four contenders run at the same time, each on a private desktop of its own
# (virtual display, tray, session bus, notification daemon): Tarnwick with
# protection off, with protection on ("Until Turned Off"), with a timed session
# ("8h"), and the Qt floor. Tarnwick is set up through its tray menu as a user
# would, both menus opened (the status menu and a submenu); then the pointer
# rests, and after a settling time every contender is measured from outside
# for the length of the run:
#   CPU ms/s        user + system CPU time per second of the run
#   wakeups/s       voluntary context switches per second, all threads and per thread
#   X requests/s    requests on all of the program's X connections, counted by
#                   an X protocol proxy (xtrace) between the program and its display
#   RSS start/end   resident memory at the start and at the end of the run
#   RSS growth      the least-squares slope of RSS sampled every 10 s, in KiB/min
# Settings: idle threshold 15 s, a nudge every 10 s (the guard's 1 Hz pointer
# read and the nudges are part of what Tarnwick must do).
#
# A fifth contender, "menu", is run only when asked for: Tarnwick switched on
# and off through its tray menu again and again (each switch changes the icon
# and posts a notification); it reports RSS after a warm-up of 40 operations
# and after --ops more, and the growth per 100 operations.
#
# On Wayland, three more contenders, run when asked for: "wl-off" and "wl-on",
# Tarnwick with protection off and on, and "wl-floor", the same Qt floor, each a
# Wayland client of a private headless sway (tests/wayland/with_sway.sh) with a
# session bus, a notification daemon and a StatusNotifierItem host of the
# tests' own (tests/e2e/sni_watcher.py) that shows their icons. Tarnwick is
# switched on through its command line (nothing drives a Wayland menu here); X
# requests do not apply. Their ratios are to "wl-floor".
#
#   scripts/bench.sh [--seconds N] [--only off,on,timed,floor,menu,wl-off,wl-on,wl-floor] [--wayland] [--ops N] [--bin PATH]
#     --seconds N   length of the measured run (default 600; a shorter run for quick checks)
#     --only LIST   the contenders to run (default off,on,timed,floor; ratios need "floor" or "wl-floor")
#     --wayland     the same as --only wl-off,wl-on,wl-floor
#     --ops N       menu operations of the "menu" contender after its warm-up (default 250)
#     --bin PATH    the tarnwick program to measure (default: the release build of this tree)
#   TARNWICK_BENCH_PRESET   CMake preset to build (default release)
#   TARNWICK_BENCH_SETTLE   seconds between setting up and measuring (default 20)
set -euo pipefail
# The whole script is one function, read in full before it runs: editing the
# file during a long run does not change the run.
main() {
cd "$(dirname "$0")/.."
root=$PWD
seconds=600
only=off,on,timed,floor
bin=""
inside=""  # set when this script runs one Wayland contender beside its sway
ops=250
preset=${TARNWICK_BENCH_PRESET:-release}
settle=${TARNWICK_BENCH_SETTLE:-20}
while (($#)); do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    --wayland) only=wl-off,wl-on,wl-floor; shift ;;
    --inside-sway) inside=$2; results=$3; shift 3 ;;
    --ops) ops=$2; shift 2 ;;
    --bin) bin=$(realpath "$2"); shift 2 ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done
[[ $seconds =~ ^[0-9]+$ && $seconds -ge 10 ]] || { echo "--seconds wants a whole number of at least 10" >&2; exit 2; }

build="$root/build/$preset"
if [[ -z $inside ]]; then
  scripts/install-deps.sh --run
  cmake --preset "$preset" >/dev/null
  targets=(tarnwick_qt_floor)
  [[ -z $bin ]] && targets+=(tarnwick)
  cmake --build --preset "$preset" --target "${targets[@]}"
  # What the Wayland contenders, started anew beside their sway, measure.
  export TARNWICK_BIN=${bin:-$build/tarnwick} TARNWICK_BENCH_FLOOR="$build/bench/tarnwick_qt_floor"
fi
floor_bin=$TARNWICK_BENCH_FLOOR
# Logs of a contender that fails are kept here.
export TW_ARTEFACTS=${TW_ARTEFACTS:-$build/bench-artefacts}
source "$root/tests/e2e/harness.sh"

if [[ -z $inside ]]; then
  results=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-bench.XXXXXX")
  [[ -n ${TARNWICK_BENCH_TRACE:-} ]] || trap 'rm -rf "$results"' EXIT
fi
hz=$(getconf CLK_TCK)

# ---- one contender, on a desktop of its own (runs in a subshell) -------------------------------

# A display number for the X proxy that nothing uses.
free_display() {
  local n
  for ((n = 300 + RANDOM % 200; ; n++)); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { echo "$n"; return; }
  done
}

# Starts xtrace as a proxy display in front of $DISPLAY; its display is PROXY_DISPLAY and every
# request it passes on is a line of $TW_DIR/xtrace.log.
start_proxy() {
  local n
  n=$(free_display)
  tw_spawn "$TW_DIR/xtrace.err" xtrace -n -k -d "$DISPLAY" -D ":$n" -o "$TW_DIR/xtrace.log"
  tw_wait_for 10 test -S "/tmp/.X11-unix/X$n" || tw_fail "xtrace did not start (see $TW_DIR/xtrace.err)"
  PROXY_DISPLAY=":$n"
}

# Requests passed on so far (lines "<client>:<:<seq>: ..."); 0 without a proxy (on Wayland).
x_requests() { [[ -f $TW_DIR/xtrace.log ]] || { echo 0; return; }; grep -cE '^[0-9]+:<:' "$TW_DIR/xtrace.log" || true; }
# The same per connection, in the order the program opened them: "<client> <requests>" lines.
x_requests_by_connection() {
  [[ -f $TW_DIR/xtrace.log ]] || return 0
  grep -oE '^[0-9]+:<:' "$TW_DIR/xtrace.log" | cut -d: -f1 | sort | uniq -c | awk '{print $2, $1}'
}

# Whether the tray holds a window whose WM_CLASS instance is $1.
in_tray() {
  local tray
  tray=$(tw_tray_window) || return 1
  xwininfo -tree -id "$tray" 2>/dev/null | grep -q "(\"$1\" "
}

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# One line per thread: "<tid> <name> <voluntary switches>"; the main thread's name gets "(main)".
threads() {
  local pid=$1 task tid name
  for task in /proc/"$pid"/task/*; do
    tid=${task##*/}
    name=$(tr ' ' '_' <"$task/comm" 2>/dev/null) || continue
    [[ $tid == "$pid" ]] && name="$name(main)"
    echo "$tid $name $(awk '/^voluntary_ctxt_switches:/ {print $2}' "$task/status" 2>/dev/null || echo 0)"
  done
}

# Menu operations: "Until Turned Off" and "Stop" in turn, each through the tray menu.
menu_operations() {
  local pid=$TW_TARNWICK_PID out="$results/menu" i
  local rows=("Until Turned Off" "Stop")
  for ((i = 0; i < 40; i++)); do tw_choose "${rows[i % 2]}"; done
  sleep "$settle"
  local rss0 t0
  rss0=$(rss_kb "$pid")
  t0=$(tw_now)
  for ((i = 0; i < ops; i++)); do tw_choose "${rows[i % 2]}"; done
  sleep "$settle"
  local rss1
  rss1=$(rss_kb "$pid")
  awk -v a="$rss0" -v b="$rss1" -v n="$ops" -v t0="$t0" -v t1="$(tw_now)" \
    'BEGIN {printf "ops=%d\nrss0_mib=%.1f\nrss1_mib=%.1f\ngrowth_kib_100=%.1f\nseconds=%.0f\n", n, a / 1024, b / 1024, (b - a) * 100 / n, t1 - t0}' \
    >"$out.summary"
}

# A Wayland contender, beside the private sway that with_sway.sh started (WAYLAND_DISPLAY and
# XDG_RUNTIME_DIR name it): a session bus, a notification daemon and a StatusNotifierItem host,
# then the floor or Tarnwick (switched on through its command line for wl-on); the program's
# process id goes to CONTENDER_PID once the host shows its icon.
CONTENDER_PID=""
wayland_contender() {
  local name=$1
  export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
  unset XDG_RUNTIME_DIR DISPLAY
  tw_start_bus
  tw_start_notifications
  tw_spawn "$TW_DIR/sni.log" /usr/bin/python3 "$root/tests/e2e/sni_watcher.py"
  tw_wait_for 15 grep -qx ready "$TW_DIR/sni.log" || tw_fail "the tray host did not start (see $TW_DIR/sni.log)"
  mkdir -p -m 700 "$TW_DIR/runtime"
  if [[ $name == wl-floor ]]; then
    tw_spawn "$TW_DIR/floor.log" env XDG_RUNTIME_DIR="$TW_DIR/runtime" QT_QPA_PLATFORM=wayland "$floor_bin" \
      "$root/assets/menu/shield-outline.png"
    CONTENDER_PID=$TW_LAST_PID
  else
    tw_seed_settings 15 every_10
    TW_TARNWICK_PREFIX=(env -u QT_QPA_PLATFORM)
    tw_launch_tarnwick
    CONTENDER_PID=$TW_TARNWICK_PID
  fi
  tw_wait_for 60 grep -q '^item ' "$TW_DIR/sni.log" || tw_fail "no icon reached the tray host (see $TW_DIR/sni.log)"
  if [[ $name == wl-on ]]; then
    tw_tarnwick_command --start >/dev/null
    tw_wait_log "Guard service enabled."
  fi
}

contender() {
  [[ -n ${TARNWICK_BENCH_TRACE:-} ]] && set -x
  local name=$1 out="$results/$1" pid t0 t1 end
  tw_init "$results"
  if [[ $name == wl-* ]]; then
    wayland_contender "$name"
    pid=$CONTENDER_PID
  else
    tw_start_desktop
    start_proxy
    if [[ $name == floor ]]; then
      tw_spawn "$TW_DIR/floor.log" env DISPLAY="$PROXY_DISPLAY" QT_QPA_PLATFORM=xcb "$floor_bin" \
        "$root/assets/menu/shield-outline.png"
      pid=$TW_LAST_PID
      tw_wait_for 60 in_tray tarnwick_qt_floor || tw_fail "no floor icon in the tray (log: $TW_DIR/floor.log)"
    else
      tw_seed_settings 15 every_10
      TW_TARNWICK_PREFIX=(env DISPLAY="$PROXY_DISPLAY")
      tw_start_tarnwick
      if [[ $name == menu ]]; then
        menu_operations
        return
      fi
      pid=$TW_TARNWICK_PID
      # Both menus are opened, as a user setting it up would.
      tw_open_submenu "Idle Threshold"
      tw_close_menus
      case $name in
        on) tw_choose "Until Turned Off" ;;
        timed) tw_choose_sub "Timed Session" "8h" ;;
      esac
    fi
    xdotool mousemove 640 400
  fi
  sleep "$settle"

  t0=$(tw_now)
  local ticks0 req0 rss0
  ticks0=$(cpu_ticks "$pid")
  req0=$(x_requests)
  x_requests_by_connection >"$out.xreq0"
  rss0=$(rss_kb "$pid")
  threads "$pid" >"$out.threads0"
  : >"$out.rss"
  end=$(awk -v a="$t0" -v s="$seconds" 'BEGIN {printf "%.3f", a + s}')
  while :; do
    echo "$(tw_now) $(rss_kb "$pid")" >>"$out.rss"
    awk -v now="$(tw_now)" -v e="$end" 'BEGIN {exit !(now < e - 10)}' || break
    sleep 10
  done
  sleep "$(awk -v now="$(tw_now)" -v e="$end" 'BEGIN {d = e - now; printf "%.3f", (d > 0 ? d : 0)}')"
  t1=$(tw_now)
  local ticks1 req1 rss1
  ticks1=$(cpu_ticks "$pid")
  req1=$(x_requests)
  x_requests_by_connection >"$out.xreq1"
  rss1=$(rss_kb "$pid")
  threads "$pid" >"$out.threads1"
  echo "$(tw_now) $rss1" >>"$out.rss"
  kill -0 "$pid" 2>/dev/null || tw_fail "$name ended during the run"

  awk -v t0="$t0" -v t1="$t1" -v c0="$ticks0" -v c1="$ticks1" -v hz="$hz" -v r0="$req0" -v r1="$req1" \
    -v m0="$rss0" -v m1="$rss1" 'BEGIN {
      d = t1 - t0
      printf "cpu_ms_s=%.3f\nxreq_s=%.2f\nrss0_mib=%.1f\nrss1_mib=%.1f\nseconds=%.0f\n",
        (c1 - c0) * 1000 / hz / d, (r1 - r0) / d, m0 / 1024, m1 / 1024, d
    }' >"$out.summary"
  # RSS growth: least-squares slope of the samples, KiB per minute.
  awk '{n++; x[n] = $1; y[n] = $2; sx += $1; sy += $2}
       END {mx = sx / n; my = sy / n; for (i = 1; i <= n; i++) {sxy += (x[i] - mx) * (y[i] - my); sxx += (x[i] - mx) ^ 2}
            printf "growth_kib_min=%.1f\n", (sxx > 0 ? sxy / sxx * 60 : 0)}' "$out.rss" >>"$out.summary"
  # X requests per connection.
  awk -v d="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" '
    FNR == NR {before[$1] = $2; next}
    {printf "xconn %s %.2f\n", $1, ($2 - ($1 in before ? before[$1] : 0)) / d}' "$out.xreq0" "$out.xreq1" >>"$out.summary"
  # Wakeups per thread, joined by thread id (a thread born during the run counts from zero).
  awk -v d="$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')" '
    FNR == NR {before[$1] = $3; next}
    {w = ($3 - ($1 in before ? before[$1] : 0)) / d; total += w; printf "thread %s %.2f\n", $2, w}
    END {printf "wake_s=%.2f\n", total}' "$out.threads0" "$out.threads1" >>"$out.summary"
}

# ---- all contenders at once, then the table ------------------------------------------------------

if [[ -n $inside ]]; then
  contender "$inside"
  return
fi

IFS=, read -r -a chosen <<<"$only"
echo "Benchmark: ${chosen[*]}; ${settle} s settling, then ${seconds} s measured (menu: $ops operations);" \
  "threshold 15 s, nudge every 10 s"
echo "Tarnwick: $TARNWICK_BIN"
pids=()
for name in "${chosen[@]}"; do
  [[ $name =~ ^(off|on|timed|floor|menu|wl-off|wl-on|wl-floor)$ ]] || { echo "unknown contender: $name" >&2; exit 2; }
  if [[ $name == wl-* ]]; then
    "$root/tests/wayland/with_sway.sh" "$root/scripts/bench.sh" --inside-sway "$name" "$results" --seconds "$seconds" \
      >"$results/$name.log" 2>&1 &
  else
    (contender "$name") >"$results/$name.log" 2>&1 &
  fi
  pids+=($!)
done
# A contender that failed is reported with the end of its log and left out of the table.
failed=0
ran=()
for i in "${!pids[@]}"; do
  if wait "${pids[i]}"; then
    ran+=("${chosen[i]}")
  else
    failed=1
    echo "${chosen[i]} failed:" >&2
    tail -n 20 "$results/${chosen[i]}.log" >&2
  fi
done
chosen=(${ran[@]+"${ran[@]}"})

field() { sed -n "s/^$2=//p" "$results/$1.summary"; }
table=()
for name in "${chosen[@]}"; do [[ $name == menu ]] || table+=("$name"); done
label() {
  case $1 in
    off) echo "Tarnwick, protection off" ;;
    on) echo "Tarnwick, protection on" ;;
    timed) echo "Tarnwick, timed session" ;;
    floor) echo "Qt floor (menu opened once)" ;;
    wl-off) echo "Tarnwick on sway, protection off" ;;
    wl-on) echo "Tarnwick on sway, protection on" ;;
    wl-floor) echo "Qt floor on sway" ;;
  esac
}
if [[ -f $results/menu.summary ]]; then
  echo
  echo "Menu operations: $(field menu ops) in $(field menu seconds) s after a warm-up of 40;" \
    "RSS $(field menu rss0_mib) -> $(field menu rss1_mib) MiB, $(field menu growth_kib_100) KiB per 100 operations"
fi
((${#table[@]})) || exit "$failed"
echo
echo "| | CPU ms/s | wakeups/s | X requests/s | RSS start MiB | RSS end MiB | RSS growth KiB/min |"
echo "|---|---|---|---|---|---|---|"
for name in "${table[@]}"; do
  xreq=$(field "$name" xreq_s)
  [[ $name == wl-* ]] && xreq="n/a"
  echo "| $(label "$name") | $(field "$name" cpu_ms_s) | $(field "$name" wake_s) | $xreq |" \
    "$(field "$name" rss0_mib) | $(field "$name" rss1_mib) | $(field "$name" growth_kib_min) |"
done
echo
echo "Wakeups/s per thread:"
for name in "${table[@]}"; do
  printf '  %-28s %s\n' "$(label "$name")" \
    "$(sed -n 's/^thread //p' "$results/$name.summary" | sort -k2 -g -r | awk '{printf "%s %s; ", $1, $2}')"
done
x_table=()
for name in "${table[@]}"; do [[ $name == wl-* ]] || x_table+=("$name"); done
if ((${#x_table[@]})); then
  echo
  echo "X requests/s per X connection (numbered in the order the program opened them):"
  for name in "${x_table[@]}"; do
    printf '  %-28s %s\n' "$(label "$name")" "$(sed -n 's/^xconn //p' "$results/$name.summary" | awk '{printf "#%d %s; ", $1, $2}')"
  done
fi
if [[ " ${table[*]} " =~ \ (off|on|timed|wl-off|wl-on)\  ]] && [[ -f $results/floor.summary || -f $results/wl-floor.summary ]]; then
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }
  echo
  echo "| ÷ Qt floor | CPU | wakeups | RSS end |"
  echo "|---|---|---|---|"
  for name in "${table[@]}"; do
    [[ $name == floor || $name == wl-floor ]] && continue
    base=floor
    [[ $name == wl-* ]] && base=wl-floor
    [[ -f $results/$base.summary ]] || continue
    echo "| $(label "$name") | $(ratio "$(field "$name" cpu_ms_s)" "$(field $base cpu_ms_s)") |" \
      "$(ratio "$(field "$name" wake_s)" "$(field $base wake_s)") |" \
      "$(ratio "$(field "$name" rss1_mib)" "$(field $base rss1_mib)") |"
  done
fi
exit "$failed"
}

main "$@"
