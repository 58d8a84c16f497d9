#!/usr/bin/env bash
# Runs a command beside a private KWin of its own (kwin_wayland --virtual),
# then ends the compositor. KWin lists its fake input only to a program that
# an installed desktop entry names; each program in TARNWICK_KWIN_NAMED (paths
# joined by ":") gets such an entry in a private XDG data folder. KWin's
# package gives kwin_wayland file capabilities, which a root container
# refuses to exec: a copy (cp drops them) runs instead. KWin tells a client's
# program from /proc, which it may not read for another user's process, so
# under root both KWin and COMMAND run as the user nobody, in a folder of
# their own. The command gets WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
#   TARNWICK_KWIN_NAMED=/path/a:/path/b tests/wayland/with_kwin.sh COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "$0")/private_compositor.sh"

kwin=$(command -v kwin_wayland) || { echo "with_kwin.sh: kwin_wayland is not installed" >&2; exit 1; }
private_folder kwin
cp "$kwin" "$dir/kwin_wayland"
mkdir -p "$dir/share/applications" "$dir/config" "$dir/cache"
named=()
IFS=: read -r -a named <<<"${TARNWICK_KWIN_NAMED:-}"
for program in ${named[@]+"${named[@]}"}; do
  name=$(basename "$program")
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n' \
    "$name" "$program" >"$dir/share/applications/tarnwick-test-$name.desktop"
done
# No session bus (KWin runs without one; a bus launcher would outlive the
# compositor's end and leave KWin running); QPainter compositing, as there is
# no GPU; no Xwayland (not asked for); the announce script is the one program
# it starts. KWin itself is the process the clean-up ends and waits for.
launch=(env XDG_DATA_DIRS="$dir/share:/usr/share" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/no-bus" KWIN_COMPOSE=Q QT_QPA_PLATFORM=
  "$dir/kwin_wayland" --virtual --width 1024 --height 768 --socket wayland-1 --no-lockscreen "$dir/announce")
command_as_compositor=1
run_beside kwin "$@"
