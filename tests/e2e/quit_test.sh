#!/usr/bin/env bash
# "Quit Tarnwick" ends the program cleanly (status 0), also while protection
# is on and the guard thread runs, and announces nothing.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
tw_start_desktop
tw_start_tarnwick
tw_choose "Until Turned Off"
tw_wait_log "Guard service enabled."
tw_wait_notified "Active - Prevention enabled"
notices=$(grep -c 'member=Notify' "$TW_NOTIFY_LOG")

tw_choose "Quit Tarnwick"
status=$(tw_tarnwick_status 15) || tw_fail "Tarnwick did not end after Quit Tarnwick"
tw_check "Tarnwick ended with status 0 (got $status)" test "$status" = 0
tw_check "the tray icon is gone" eval '! tw_tray_icon'
tw_notify_sync
tw_check "quitting posted no notification" test "$(grep -c 'member=Notify' "$TW_NOTIFY_LOG")" -eq "$notices"
tw_check "no error was logged" eval '! grep -q " - ERROR - " "$TW_LOG"'
