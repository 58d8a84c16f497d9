#!/usr/bin/env bash
# Nudges the X server never sees: with XTest's moves swallowed by a preload
# shim, every nudge is logged as not registered (never as simulated), the
# user is told once through the notification daemon, the tray icon turns to
# the slashed shield and `--status` (text and JSON) says so too, while the
# guard keeps nudging at its rhythm.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
threshold=15
interval=10
lost="Micro-movement not registered: the display server's idle time did not reset"
tw_init
[[ -f ${TARNWICK_DROP_MOTION:-} ]] || tw_fail "TARNWICK_DROP_MOTION does not name the preload shim"
tw_seed_settings "$threshold" every_10
tw_start_desktop
TW_TARNWICK_PREFIX=(env LD_PRELOAD="$TARNWICK_DROP_MOTION")
tw_start_tarnwick
tw_start_pointer_watch

# The tray icon's pixels, as another client sees them.
icon_shot() { local path; path="$(tw_artefacts)/lost-nudges-tray-$1.png"; import -window "$(tw_tray_icon)" "$path" && echo "$path"; }
# Whether two screenshots differ in any pixel.
differ() { [[ $(compare -metric AE "$1" "$2" null: 2>&1 || true) != 0 ]]; }

outline=$(icon_shot outline)
tw_choose "Until Turned Off"
tw_wait_log "Guard service enabled."
# The user puts the pointer down away from the tray and leaves it: the last activity.
xdotool mousemove 640 400
rested_at=$(tw_now)
tw_wait_for 10 eval 'differ "$outline" "$(icon_shot on)"' || tw_fail "the icon never showed protection on"
filled=$(icon_shot filled)

tw_wait_for $((threshold + 12)) tw_logged "$lost" || tw_fail "no lost nudge reported within $((threshold + 12)) s"
tw_wait_notified "Keep-awake is not reaching the system"
tw_check "the notification names the cause" tw_notified "The display server's idle time did not reset. Tarnwick keeps trying."
tw_wait_for 5 eval 'slash=$(icon_shot slash); differ "$slash" "$filled" && differ "$slash" "$outline"' ||
  tw_fail "the tray icon did not turn to the third, slashed shield"
tw_say "tray icons: $outline $filled $slash; screenshot: $(tw_screenshot lost-nudges)"
said=$(tw_tarnwick_command --status) || tw_fail "tarnwick --status: $said"
tw_say "--status: $said"
tw_check "--status says protection is on and the nudges are not reaching the system" eval \
  '[[ $said == "Protection is on until turned off. But keep-awake is not reaching the system, so the session may still go idle: the display server'"'"'s idle time did not reset." ]]'
tw_check "--status --json says so too" eval \
  'tw_tarnwick_command --status --json | grep -qF "\"nudges_reaching\": false, \"not_reaching_cause\": \"the display server'"'"'s idle time did not reset\""'

# The guard keeps its rhythm; the streak is told once.
tw_wait_for $((interval + 12)) eval '[[ $(tw_log_count "$lost") -ge 2 ]]' || tw_fail "no second nudge within $((interval + 12)) s"
tw_notify_sync
tw_check "one notification for the whole streak" test "$(tw_notify_count "Keep-awake is not reaching the system")" -eq 1
tw_check "no nudge was called simulated" test "$(tw_log_count "Micro-movement simulated.")" -eq 0
tw_check "the slashed shield stays" eval '! differ "$(icon_shot still)" "$slash"'
tw_check "the nudges never reached the server: the pointer stayed where the user left it" \
  test -z "$(awk -v t="$rested_at" '$1 ~ /^[0-9]/ && $1 > t {print $2, $3}' "$TW_POINTER_LOG" | grep -vx '640 400')"
idle_ms=$(tw_x_idle_ms)
tw_say "X idle time after two lost nudges: $idle_ms ms"
tw_check "the X idle time ran on past the threshold and the interval" test "$idle_ms" -ge $(((threshold + interval) * 1000))
tw_check "Tarnwick still runs" tw_tarnwick_running
