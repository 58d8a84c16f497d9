#!/usr/bin/env bash
# Tarnwick on a Wayland desktop without a tray, run beside a private headless
# sway (with_sway.sh gives WAYLAND_DISPLAY and XDG_RUNTIME_DIR): it starts all
# the same, tells the user once how to get a tray (sway's advice), works from
# the command line, and once a StatusNotifierItem host starts (the desktop's
# watcher first, its host later), its icon reaches the host, read back from
# the item itself.
#   tests/wayland/with_sway.sh tests/wayland/tray_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
missing="No system tray shows the status icon; Tarnwick keeps running and shows it once a tray starts"
[[ -n ${WAYLAND_DISPLAY:-} && -n ${XDG_RUNTIME_DIR:-} ]] || tw_fail "run me through with_sway.sh"
# The compositor's socket by its full path: Tarnwick gets a runtime folder of its own.
export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
unset XDG_RUNTIME_DIR DISPLAY
tw_init
tw_start_bus
tw_start_notifications
TW_TARNWICK_PREFIX=(env -u QT_QPA_PLATFORM XDG_CURRENT_DESKTOP=sway)
tw_launch_tarnwick

tw_wait_for 30 tw_logged "$missing" || tw_fail "no log line that no tray shows the icon (log: $TW_LOG)"
tw_wait_notified "No tray shows Tarnwick's icon"
tw_check "the notice gives sway's advice" tw_notified "Turn on swaybar's tray"
tw_tarnwick_command --start >/dev/null
tw_wait_log "Guard service enabled."

# A desktop's watcher starts, its host a moment later (a panel that starts after it): once the
# host registers, Tarnwick's item registers with it and the host reads its icon.
host_log="$TW_DIR/host.log"
mkfifo "$TW_DIR/host-input"
exec 5<>"$TW_DIR/host-input"  # read and write: opening blocks neither side
setpriv --pdeathsig TERM /usr/bin/python3 "$TW_E2E_DIR/sni_watcher.py" --host-later <&5 >>"$host_log" 2>&1 &
tw_track $!
tw_wait_for 15 grep -qx ready "$host_log" || tw_fail "the tray watcher did not start ($host_log)"
echo host >&5
tw_wait_for 15 grep -qx "host registered" "$host_log" || tw_fail "the tray host did not register ($host_log)"
tw_wait_for 15 grep -q '^item ' "$host_log" || tw_fail "Tarnwick's icon never reached the tray host ($host_log; log: $TW_LOG)"
item=$(grep -m1 '^item ' "$host_log")
tw_say "the host shows: $item"
tw_check "the item is Tarnwick's, active, with an icon" eval '[[ $item == *" status=Active "* && $item != *"icon=none"* ]]'
tw_wait_log "A system tray started: the status icon shows"
tw_tarnwick_command --stop >/dev/null
tw_wait_log "Guard service disabled."

tw_notify_sync
tw_check "the user was told once" test "$(tw_notify_count "No tray shows Tarnwick's icon")" -eq 1
tw_check "Tarnwick still runs" tw_tarnwick_running
