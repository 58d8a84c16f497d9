# Tarnwick's end-to-end harness, sourced by the test scripts. It builds a
# small private desktop (a virtual X display, a system tray, a session bus
# with a notification daemon), runs Tarnwick in it with its own home folder,
# and drives it from outside as a user would: clicks, keys, screenshots. Every
# process it starts is ended when the sourcing script exits.
#
# Functions are prefixed tw_. Waiting is always for something observable,
# bounded by a deadline: nothing sleeps to let logic happen.

set -euo pipefail

TW_PIDS=()                       # processes started here, in start order
TW_DIR=""                        # scratch folder of this run
TW_KEEP_DIR=${TW_KEEP_DIR:-0}    # 1: leave the scratch folder behind

# Prints a message on standard error.
tw_say() { printf '[harness] %s\n' "$*" >&2; }

# Prints a message and ends the script with status 1.
tw_fail() { printf '[harness] FAIL: %s\n' "$*" >&2; exit 1; }

# Creates the scratch folder (under $1 when given, else under TMPDIR).
tw_init() {
  local parent=${1:-${TMPDIR:-/tmp}}
  mkdir -p "$parent"
  TW_DIR=$(mktemp -d "$parent/tarnwick-e2e.XXXXXX")
  trap tw_cleanup EXIT
  trap 'exit 130' INT TERM
}

# Ends every process started here, newest first, then removes the scratch folder.
tw_cleanup() {
  local status=$?
  local i
  for ((i = ${#TW_PIDS[@]} - 1; i >= 0; i--)); do
    kill "${TW_PIDS[i]}" 2>/dev/null || true
  done
  for ((i = ${#TW_PIDS[@]} - 1; i >= 0; i--)); do
    tw_reap "${TW_PIDS[i]}"
  done
  TW_PIDS=()
  if [[ -n $TW_DIR && $TW_KEEP_DIR != 1 ]]; then rm -rf "$TW_DIR"; fi
  return $status
}

# Waits up to two seconds for a process to end, then kills it hard.
tw_reap() {
  local pid=$1 n
  for n in $(seq 40); do
    kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null || true; return 0; }
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Remembers a process for the clean-up.
tw_track() { TW_PIDS+=("$1"); }

# Starts a program in the background, its output in the log file $1, and
# remembers it for the clean-up. The program also ends when this shell dies
# without cleaning up (killed hard by a test runner's timeout).
#   tw_spawn LOG PROGRAM [ARGS...]   (the pid is in TW_LAST_PID)
TW_LAST_PID=""
tw_spawn() {
  local log=$1
  shift
  local guard=()
  command -v setpriv >/dev/null 2>&1 && guard=(setpriv --pdeathsig TERM)
  "${guard[@]}" "$@" >>"$log" 2>&1 &
  TW_LAST_PID=$!
  tw_track "$TW_LAST_PID"
}

# Runs a check (a command) every 50 ms until it succeeds or $1 seconds pass.
tw_wait_for() {
  local seconds=$1
  shift
  local end_ns=$(($(date +%s%N) + seconds * 1000000000))
  while ! "$@" 2>/dev/null; do
    (($(date +%s%N) < end_ns)) || return 1
    sleep 0.05
  done
}

# Starts a private X server on a free display and exports DISPLAY.
# $1: screen geometry (default 1280x800x24).
tw_start_xvfb() {
  local geometry=${1:-1280x800x24}
  local numfile="$TW_DIR/xvfb.display"
  : >"$numfile"
  # The server picks a free display itself and writes its number when it is
  # ready for clients (-displayfd); no lock files are guessed at.
  tw_spawn "$TW_DIR/xvfb.log" Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$numfile"
  tw_wait_for 15 grep -q . "$numfile" || tw_fail "Xvfb did not start (see $TW_DIR/xvfb.log)"
  export DISPLAY=":$(head -n1 "$numfile")"
  unset WAYLAND_DISPLAY
  tw_say "X display $DISPLAY"
}
