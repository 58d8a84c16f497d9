#!/usr/bin/env bash
# Tarnwick chooses X11 beside a Wayland socket, and Qt runs where Tarnwick
# chose: its icon reaches the X tray and it works. Run as it is, the socket is
# one that never answers (a compositor that hangs), in a session that calls
# itself Wayland; run through tests/wayland/with_sway.sh, it is a live sway
# and TARNWICK_SESSION=x11 asks for X11 on purpose.
#   tests/e2e/x11_beside_wayland_test.sh
#   tests/wayland/with_sway.sh tests/e2e/x11_beside_wayland_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
live=${WAYLAND_DISPLAY:-}
[[ -z $live || $live == /* ]] || live="$XDG_RUNTIME_DIR/$live"  # by its full path: Tarnwick gets a runtime folder of its own
tw_init
tw_start_desktop  # an X display with its tray (no Wayland socket named yet)

if [[ -n $live ]]; then
  wayland=$live
  override=(TARNWICK_SESSION=x11)
  why="TARNWICK_SESSION=x11"
else
  log="$TW_DIR/silent.log"
  tw_spawn "$log" /usr/bin/python3 "$TW_E2E_DIR/silent_socket.py" unix "$TW_DIR/silent-wayland"
  tw_wait_for 15 grep -q '^ready ' "$log" || tw_fail "the silent socket did not start ($(cat "$log"))"
  wayland="$TW_DIR/silent-wayland"
  override=(-u TARNWICK_SESSION)
  why="no compositor answers on WAYLAND_DISPLAY=$wayland"
fi
TW_TARNWICK_PREFIX=(env -u QT_QPA_PLATFORM "${override[@]}" XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY="$wayland")
tw_start_tarnwick  # the icon in the X tray
tw_check "the session chosen is X11 ($why)" grep -qF " - INFO - Session: x11 " "$TW_LOG"
tw_check "Qt runs on X" tw_logged "Qt platform: xcb, for the x11 session"

tw_choose "Until Turned Off"
tw_wait_notified "Active - Prevention enabled"
tw_check "the command line reaches it" eval '[[ $(tw_tarnwick_command --status) == "Protection is on"* ]]'
tw_choose "Quit Tarnwick"
status=$(tw_tarnwick_status 15) || tw_fail "Tarnwick did not end after Quit Tarnwick"
tw_check "Tarnwick ended with status 0 (got $status)" test "$status" = 0
