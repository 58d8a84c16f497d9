#!/usr/bin/env bash
# Starts Tarnwick as a person would and checks that it runs and answers:
#  1. waits for the line that ends every start-up, "Tarnwick started (...)",
#     on standard output (on macOS in the unified log too), whatever the
#     Accessibility permission;
#  2. asks the running Tarnwick for its state over the control socket
#     (`--status --json`) and requires "running": true;
#  3. starts protection, reads the state, stops it and reads it again
#     (`--start`, `--status`, `--stop`, `--status`), checking each answer;
#  4. checks Tarnwick still runs, then ends it.
# The hosted Mac workflow (.github/workflows/macos.yml) runs it on the built
# bundle; tests/e2e/launch_check_test.sh runs it against the Linux build, which
# has the same command line and control socket.
#   scripts/launch-check.sh PROGRAM [LOG]
# LOG (default ./launch.log) receives the program's standard output and error.
# Exit status 0 when every check passed; otherwise 1, with what failed.
set -euo pipefail

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 PROGRAM [LOG]" >&2
  exit 2
fi
program=$1 log=${2:-launch.log}
subsystem=com.tarnwick.Tarnwick   # the bundle identifier: the unified log's subsystem
started='Tarnwick started ('
started_line='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3} - Tarnwick - INFO - Tarnwick started \(.+\)$'
pid=""

say() { printf 'launch-check: %s\n' "$*"; }
fail() {
  say "FAILED: $*"
  say "Tarnwick's output ($log):"
  sed 's/^/  | /' "$log" 2>/dev/null || true
  exit 1
}
# Ends the Tarnwick started here, if it still runs, whatever ended the script.
end_tarnwick() {
  [[ -n $pid ]] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}
trap end_tarnwick EXIT

# Waits up to $1 seconds for the command after it to succeed; fails at once
# when Tarnwick has ended meanwhile.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      local status=0
      wait "$pid" || status=$?
      pid=""
      fail "Tarnwick ended with status $status before: $*"
    fi
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

# Runs `PROGRAM ARGS...` and requires status 0 and TEXT in what it prints:
#   ask TEXT ARGS...   (the answer is left in $answer)
answer=""
ask() {
  local text=$1 status=0
  shift
  answer=$("$program" "$@" 2>&1) || status=$?
  say "tarnwick $* -> status $status: $answer"
  [[ $status == 0 ]] || fail "tarnwick $* ended with status $status"
  [[ $answer == *"$text"* ]] || fail "tarnwick $* answered \"$answer\", not \"$text\""
}

started_in_output() { grep -Eq "$started_line" "$log"; }
started_in_unified_log() {
  log show --last 5m --style compact --predicate "subsystem == \"$subsystem\"" 2>/dev/null | grep -qF "$started"
}

: >"$log"
"$program" >>"$log" 2>&1 &
pid=$!
say "started $program (process $pid)"

wait_for 60 started_in_output || fail "no start-up line \"$started...)\" within 60 s"
say "start-up line: $(grep -E "$started_line" "$log" | head -n 1)"
if [[ $(uname -s) == Darwin ]]; then
  wait_for 30 started_in_unified_log || fail "the start-up line is not in the unified log (subsystem $subsystem)"
  say "the unified log has it too"
fi

ask '"running": true' --status --json
if [[ $answer == *'"input_allowed": false'* ]]; then
  # A start would ask the person at the screen for the permission first, and
  # nobody is there: the commands that need no permission are checked alone.
  say "WARNING: Tarnwick may not move the pointer here, so --start is not tried"
  if [[ -n ${GITHUB_ACTIONS:-} ]]; then echo "::warning::Tarnwick started without the Accessibility permission; --start was not tried"; fi
else
  ask 'Protection is on until turned off.' --start
  ask 'Protection is on until turned off.' --status
  ask '"state": "until_turned_off"' --status --json
fi
ask 'Protection is off.' --stop
ask 'Protection is off.' --status
ask '"active": false' --status --json

kill -0 "$pid" 2>/dev/null || fail "Tarnwick is no longer running"
end_tarnwick
say "OK: Tarnwick started, answered over its control socket and ran until ended"
