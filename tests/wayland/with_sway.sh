#!/usr/bin/env bash
# Runs a command beside a private headless sway of its own, then ends the
# compositor. Sway refuses to run as root: under root it runs as the user
# nobody, in a folder of its own. The command gets WAYLAND_DISPLAY and
# XDG_RUNTIME_DIR of that compositor.
#   tests/wayland/with_sway.sh COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "$0")/private_compositor.sh"

private_folder sway
cat >"$dir/config" <<CONFIG
xwayland disable
exec $dir/announce
CONFIG
launch=(env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 sway -c "$dir/config")
run_beside sway "$@"
