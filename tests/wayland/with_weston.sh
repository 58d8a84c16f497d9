#!/usr/bin/env bash
# Runs a command beside a private headless Weston of its own, then ends the
# compositor: the desktop where nothing injects input and nothing tells idle
# time. Under root Weston runs as the user nobody, in a folder of its own.
# The command gets WAYLAND_DISPLAY and XDG_RUNTIME_DIR of that compositor.
#   tests/wayland/with_weston.sh COMMAND [ARGS...]
set -euo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-weston.XXXXXX")
weston_pid=""
watcher_pid=""
cleanup() {
  [[ -n $weston_pid ]] && kill "$weston_pid" 2>/dev/null || true
  [[ -n $watcher_pid ]] && wait "$watcher_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -m 700 "$dir/runtime"
mkfifo "$dir/events"
# Weston starts this once it listens; it tells the socket's name.
printf '#!/bin/sh\nprintf "ready %%s\\n" "$WAYLAND_DISPLAY" > %q\n' "$dir/events" >"$dir/announce"
chmod 755 "$dir/announce"
printf '[core]\nidle-time=0\n[autolaunch]\npath=%s\n' "$dir/announce" >"$dir/weston.ini"

as_user=()
if [[ $(id -u) -eq 0 ]]; then
  chown -R 65534:65534 "$dir"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

exec 3<>"$dir/events"
(
  env -u WAYLAND_DISPLAY -u DISPLAY HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" \
    ${as_user[@]+"${as_user[@]}"} weston --backend=headless-backend.so --config="$dir/weston.ini" \
    --socket=wayland-1 >"$dir/weston.log" 2>&1 &
  echo $! >"$dir/pid"
  status=0
  wait $! || status=$?
  echo "exited $status" >&3
) &
watcher_pid=$!

# Waits for the compositor's word, or its end; the limit only guards a hang.
if ! read -r -t 60 word display <&3 || [[ $word != ready ]]; then
  echo "with_weston.sh: weston did not start (${word:-no word} ${display:-}); its log:" >&2
  cat "$dir/weston.log" >&2
  exit 1
fi
weston_pid=$(cat "$dir/pid")

status=0
WAYLAND_DISPLAY=$display XDG_RUNTIME_DIR=$dir/runtime "$@" || status=$?
exit $status
