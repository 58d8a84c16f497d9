#!/usr/bin/env bash
# The tray icon appears, its menu opens on a click and shows its rows, and
# choosing "Until Turned Off" turns protection on: the guard is enabled and
# the start is announced by a notification.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
tw_start_desktop
tw_start_tarnwick
# The harness names Qt's platform itself (QT_QPA_PLATFORM=xcb): a user's choice, kept and logged.
tw_check "QT_QPA_PLATFORM of the user's own is kept" \
  tw_logged "Qt platform: xcb, kept as QT_QPA_PLATFORM sets it (the session chosen is x11)"

icon=$(tw_tray_icon)
tw_say "tray icon window $icon"
tw_screenshot tray-icon >/dev/null

tw_open_menu
menu=$(tw_menu_popups | head -n1)
geometry=$(xdotool getwindowgeometry "$menu" | awk '/Geometry/ {print $2}')
tw_say "menu window $menu, $geometry"
# Ten rows and three separators: far taller than wide rows would need for fewer.
height=${geometry#*x}
tw_check "the menu is tall enough for its ten rows ($geometry)" test "$height" -ge 180
tw_say "screenshot: $(tw_screenshot menu-open)"
# The rows are drawn: the menu's own picture is not one flat colour.
menu_shot=$(tw_screenshot menu-window "$menu")
spread=$(convert "$menu_shot" -colorspace Gray -format '%[fx:standard_deviation]' info:)
tw_check "the menu shows its rows (grey spread $spread)" awk -v s="$spread" 'BEGIN {exit !(s > 0.05)}'

# The first row, by keyboard, as in any menu.
tw_focus_row "Until Turned Off"
tw_keys Return
tw_wait_for 10 tw_menus_open 0 || tw_fail "the menu did not close"
tw_wait_notified "Active - Prevention enabled"
tw_wait_log "Notification sent: Active - Prevention enabled"
enabled_at=$(tw_log_line_no "Guard service enabled.")
sent_at=$(tw_log_line_no "Notification sent: Active - Prevention enabled")
tw_check "\"Guard service enabled.\" is logged before the notification line" \
  test -n "$enabled_at" -a "${enabled_at:-0}" -lt "$sent_at"
tw_notify_sync
tw_check "one start notification" test "$(tw_notify_count "Active - Prevention enabled")" -eq 1
tw_check "the notification is Tarnwick's, with the System Update subtitle" \
  grep -qF 'string "System Update' "$TW_NOTIFY_LOG"
tw_say "screenshot: $(tw_screenshot protection-on)"
tw_check "Tarnwick still runs" tw_tarnwick_running
