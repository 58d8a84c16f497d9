#!/usr/bin/env bash
# "Start at Login" adds Tarnwick's XDG autostart entry and, chosen again,
# removes it; each change is logged and announced.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
tw_start_desktop
tw_start_tarnwick
entry="$TW_CONFIG/autostart/tarnwick.desktop"
tw_check "no autostart entry at first" test ! -e "$entry"

tw_choose "Start at Login"
tw_wait_log "Autostart enabled."
tw_wait_notified "Enabled."
tw_check "the autostart entry exists" test -f "$entry"
tw_check "the entry is a desktop entry" grep -q '^\[Desktop Entry\]' "$entry"
tw_check "the entry starts this tarnwick" grep -qF "$(basename "$TARNWICK_BIN")" "$entry"
tw_check "the notification has the Autostart subtitle" grep -qF 'string "Autostart' "$TW_NOTIFY_LOG"
tw_open_menu
tw_say "screenshot: $(tw_screenshot start-at-login-on)"
tw_close_menus

tw_choose "Start at Login"
tw_wait_log "Autostart disabled."
tw_wait_notified "Disabled."
tw_check "the autostart entry is gone" test ! -e "$entry"
