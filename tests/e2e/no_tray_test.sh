#!/usr/bin/env bash
# A desktop without a tray: Tarnwick starts all the same, logs it and tells
# the user once how to get one (in GNOME's case), keeps working (the command line starts and
# stops protection), and shows its icon as soon as a tray starts, whose menu
# then works as anywhere.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
missing="No system tray shows the status icon; Tarnwick keeps running and shows it once a tray starts"
tw_init
tw_start_xvfb
tw_start_bus
tw_start_notifications
tw_start_accessibility
# On GNOME the advice is its AppIndicator extension.
TW_TARNWICK_PREFIX=(env XDG_CURRENT_DESKTOP=GNOME)
tw_launch_tarnwick

# The grace a tray gets at login is ten seconds; the notice follows within a tick.
tw_wait_for 30 tw_logged "$missing" || tw_fail "no log line that no tray shows the icon (log: $TW_LOG)"
tw_wait_notified "No tray shows Tarnwick's icon"
tw_check "the notice says how to get a tray on GNOME" tw_notified "install gnome-shell-extension-appindicator"
tw_check "Tarnwick still runs" tw_tarnwick_running

tw_tarnwick_command --start >/dev/null
tw_wait_log "Guard service enabled."
tw_wait_notified "Active - Prevention enabled"

# A tray starts later: the icon shows in it and its menu works.
tw_start_tray
tw_wait_for 15 tw_tray_icon >/dev/null || tw_fail "no Tarnwick icon in the tray that started later (log: $TW_LOG)"
tw_wait_log "A system tray started: the status icon shows"
tw_choose "Stop"
tw_wait_log "Guard service disabled."
tw_wait_notified "Inactive - Standby mode"
tw_say "screenshot: $(tw_screenshot no-tray-then-tray)"

tw_notify_sync
tw_check "the user was told once" test "$(tw_notify_count "No tray shows Tarnwick's icon")" -eq 1
tw_check "it was logged once" test "$(tw_log_count "$missing")" -eq 1
tw_check "Tarnwick still runs" tw_tarnwick_running
