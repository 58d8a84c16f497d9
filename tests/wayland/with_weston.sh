#!/usr/bin/env bash
# Runs a command beside a private headless Weston of its own, then ends the
# compositor: the desktop where nothing injects input and nothing tells idle
# time. Under root Weston runs as the user nobody, in a folder of its own.
# The command gets WAYLAND_DISPLAY and XDG_RUNTIME_DIR of that compositor.
#   tests/wayland/with_weston.sh COMMAND [ARGS...]
set -euo pipefail
source "$(dirname "$0")/private_compositor.sh"

private_folder weston
printf '[core]\nidle-time=0\n[autolaunch]\npath=%s\n' "$dir/announce" >"$dir/weston.ini"
launch=(weston --backend=headless-backend.so --config="$dir/weston.ini" --socket=wayland-1)
run_beside weston "$@"
