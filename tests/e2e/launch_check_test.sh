#!/usr/bin/env bash
# The hosted Mac workflow's launch check (scripts/launch-check.sh) run against
# the Linux build, which has the same command line and control socket: on a
# private desktop it must pass, starting and stopping protection through the
# running Tarnwick; where Tarnwick cannot start (no display at all) it must
# fail, say why and show Tarnwick's own words.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
CHECK="$(dirname "${BASH_SOURCE[0]}")/../../scripts/launch-check.sh"
mkdir -p "$TW_DIR/home/.config" "$TW_DIR/runtime" && chmod 700 "$TW_DIR/runtime"
tarnwick_env=(HOME="$TW_DIR/home" XDG_CONFIG_HOME="$TW_DIR/home/.config" XDG_RUNTIME_DIR="$TW_DIR/runtime")

# ---- No display: Tarnwick ends at once, and the check says so ---------------
status=0
env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=TARNWICK_SESSION "${tarnwick_env[@]}" \
  "$CHECK" "$TARNWICK_BIN" "$TW_DIR/no-display.log" >"$TW_DIR/check-no-display.out" 2>&1 || status=$?
out=$(cat "$TW_DIR/check-no-display.out")
[[ $status == 1 && $out == *"FAILED: Tarnwick ended with status 1 before"* && $out == *"no X display to run on"* ]] ||
  tw_fail "with no display the check gave status $status: $out"
tw_say "ok: with no display the check fails and shows why"

# ---- A desktop: every step passes --------------------------------------------
tw_start_desktop
status=0
env "${tarnwick_env[@]}" QT_QPA_PLATFORM=xcb "$CHECK" "$TARNWICK_BIN" "$TW_DIR/launch.log" >"$TW_DIR/check.out" 2>&1 ||
  status=$?
out=$(cat "$TW_DIR/check.out")
printf '%s\n' "$out" >&2
[[ $status == 0 ]] || tw_fail "the launch check failed on a working desktop (status $status)"
for step in '--status --json -> status 0: {"running": true' '--start -> status 0: Protection is on until turned off.' \
            '--stop -> status 0: Protection is off.' 'OK: Tarnwick started'; do
  [[ $out == *"$step"* ]] || tw_fail "the check did not report: $step"
done
grep -q ' - INFO - Command: start$' "$TW_DIR/launch.log" || tw_fail "Tarnwick's log has no start command"
status=0
env "${tarnwick_env[@]}" "$TARNWICK_BIN" --status >/dev/null 2>&1 || status=$?
tw_check "the check ended the Tarnwick it started" test "$status" = 3
