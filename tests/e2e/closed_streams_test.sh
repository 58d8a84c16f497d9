#!/usr/bin/env bash
# Started with standard input, output or error closed (each in turn, then all
# three), Tarnwick keeps answering: the descriptors it was given closed must
# not be taken by the display connection, where log lines would corrupt it.
# Sessions start and stop again and again, and Quit ends it with status 0.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
tw_start_desktop

started_before=0 stopped_before=0
for closed in "0" "1" "2" "0 1 2"; do
  redirections=""
  for fd in $closed; do redirections+=" $fd>&-"; done
  tw_say "descriptors closed: $closed"
  # The shell closes the descriptors and becomes Tarnwick (exec), so the pid is Tarnwick's own.
  TW_TARNWICK_PREFIX=(sh -c "exec \"\$0\" \"\$@\"$redirections")
  tw_start_tarnwick

  # Each start and stop writes log lines; the menu must keep opening after them.
  for round in 1 2; do
    tw_choose "Until Turned Off"
    tw_wait_for 10 eval '(( $(tw_notify_count "Active - Prevention enabled") > started_before ))' ||
      tw_fail "closed $closed, round $round: no notice of the start"
    started_before=$(tw_notify_count "Active - Prevention enabled")
    tw_choose "Stop"
    tw_wait_for 10 eval '(( $(tw_notify_count "Inactive - Standby mode") > stopped_before ))' ||
      tw_fail "closed $closed, round $round: no notice of the stop"
    stopped_before=$(tw_notify_count "Inactive - Standby mode")
  done

  if [[ " $closed " != *" 1 "* ]]; then
    tw_check "closed $closed: the log lines reached standard output" test "$(tw_log_count "Guard service enabled.")" -eq 2
  fi
  tw_choose "Quit Tarnwick"
  status=$(tw_tarnwick_status 15) || tw_fail "closed $closed: Tarnwick did not end after Quit Tarnwick"
  tw_check "closed $closed: Tarnwick ended with status 0 (got $status)" test "$status" = 0
  tw_wait_for 10 eval '! tw_tray_icon' || tw_fail "closed $closed: the tray icon stayed"
done
