#!/usr/bin/env bash
# "About Tarnwick" opens the About window, 420 by 220, titled "About Tarnwick".
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
tw_start_desktop
tw_start_tarnwick

about_window() { xdotool search --onlyvisible --name '^About Tarnwick$' 2>/dev/null | head -n1 | grep .; }
tw_check "no About window before it is asked for" eval '! about_window'
tw_choose "About Tarnwick"
tw_wait_for 10 about_window >/dev/null || tw_fail "no window titled \"About Tarnwick\""
window=$(about_window)
geometry=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
tw_say "About window $window, $geometry; screenshot $(tw_screenshot about "$window")"
tw_check "the About window is 420 by 220" test "$geometry" = 420x220
spread=$(convert "$(tw_artefacts)/about.png" -colorspace Gray -format '%[fx:standard_deviation]' info:)
tw_check "the About window shows its text (grey spread $spread)" awk -v s="$spread" 'BEGIN {exit !(s > 0.03)}'
tw_say "screenshot: $(tw_screenshot about-desktop)"

