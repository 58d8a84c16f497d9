#!/usr/bin/env bash
# Settings through the menu: choosing "Idle Threshold" > "15 seconds" writes
# the settings file at once, in its exact form, and moves the check mark;
# after a restart the check mark is still on "15 seconds".
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
tw_start_desktop
tw_start_tarnwick
settings="$TW_CONFIG/tarnwick/settings.json"

# Which of the first three items of the open submenu carry a check mark, as
# seen on screen: the check-mark column of each row, dark pixels counted. The
# highlight is first moved to the last item (Up), so rows 1-3 are drawn plain.
# Prints e.g. "checked: 0 1 0" and keeps the submenu's picture as $1.png.
checked_rows() {
  local sub shot height rows=4 i out="checked:"
  sub=$(tw_menu_popups | tail -n1)
  tw_keys Up
  tw_wait_for 5 highlight_on_last "$sub" "$1" || tw_fail "the highlight did not move to the last item"
  shot="$(tw_artefacts)/$1.png"
  height=$(identify -format '%h' "$shot")
  for ((i = 0; i < rows - 1; i++)); do
    local top=$((height * i / rows + 4)) band=$((height / rows - 8)) dark
    dark=$(convert "$shot" -crop "22x${band}+2+${top}" +repage -colorspace Gray -threshold 50% -negate \
      -format '%[fx:mean]' info:)
    out+=" $(awk -v d="$dark" 'BEGIN {print (d > 0.04) ? 1 : 0}')"
  done
  echo "$out"
}

# Takes a picture of submenu $1 as $2.png; true once its last row is drawn highlighted (dark).
highlight_on_last() {
  local shot height
  shot=$(tw_screenshot "$2" "$1")
  height=$(identify -format '%h' "$shot")
  convert "$shot" -crop "100%x$((height / 8))+0+$((height * 7 / 8 - 2))" +repage -colorspace Gray \
    -format '%[fx:mean]' info: | awk '{exit !($1 < 0.6)}'
}

tw_open_submenu "Idle Threshold"
marks=$(checked_rows idle-threshold-default)
tw_say "idle threshold submenu at start: $marks"
tw_check "the default, 30 seconds, carries the check mark" test "$marks" = "checked: 0 1 0"
tw_close_menus

tw_choose_sub "Idle Threshold" "15 seconds"
expected='{"idle_threshold_seconds": 15, "jiggle_interval": "random_5_15"}'
tw_wait_for 10 test -f "$settings" || tw_fail "no settings file at $settings"
tw_check "the settings file is exactly $expected" test "$(cat "$settings")" = "$expected"
tw_check "the settings file ends without a line feed" test "$(tail -c1 "$settings" | od -An -c | tr -d ' ')" = "}"

tw_open_submenu "Idle Threshold"
marks=$(checked_rows idle-threshold-chosen)
tw_check "the check mark moved to 15 seconds at once ($marks)" test "$marks" = "checked: 1 0 0"
tw_close_menus

# Quit and start again: the file is read back.
tw_choose "Quit Tarnwick"
tw_check "Tarnwick quit" test "$(tw_tarnwick_status)" = 0
tw_start_tarnwick
tw_open_submenu "Idle Threshold"
marks=$(checked_rows idle-threshold-after-restart)
tw_say "after the restart: $marks; screenshot $(tw_artefacts)/idle-threshold-after-restart.png"
tw_check "after a restart the check mark is on 15 seconds" test "$marks" = "checked: 1 0 0"
tw_close_menus
tw_check "the file was not rewritten by the restart" test "$(cat "$settings")" = "$expected"
