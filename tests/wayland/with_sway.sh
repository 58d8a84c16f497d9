#!/usr/bin/env bash
# Runs a command beside a private headless sway of its own, then ends the
# compositor. Sway refuses to run as root: under root it runs as the user
# nobody, in a folder of its own. The command gets WAYLAND_DISPLAY and
# XDG_RUNTIME_DIR of that compositor.
#   tests/wayland/with_sway.sh COMMAND [ARGS...]
set -euo pipefail

dir=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-sway.XXXXXX")
sway_pid=""
watcher_pid=""
cleanup() {
  [[ -n $sway_pid ]] && kill "$sway_pid" 2>/dev/null || true
  [[ -n $watcher_pid ]] && wait "$watcher_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -m 700 "$dir/runtime"
mkfifo "$dir/events"
# Sway runs this once it listens; it tells the socket's name.
printf '#!/bin/sh\nprintf "ready %%s\\n" "$WAYLAND_DISPLAY" > %q\n' "$dir/events" >"$dir/announce"
chmod 755 "$dir/announce"
cat >"$dir/config" <<CONFIG
xwayland disable
exec $dir/announce
CONFIG

as_user=()
if [[ $(id -u) -eq 0 ]]; then
  chown -R 65534:65534 "$dir"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

# Opened for reading and writing, the pipe neither blocks here nor ends
# when a writer closes it.
exec 3<>"$dir/events"
(
  env -u WAYLAND_DISPLAY -u DISPLAY HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
    ${as_user[@]+"${as_user[@]}"} sway -c "$dir/config" >"$dir/sway.log" 2>&1 &
  echo $! >"$dir/pid"
  status=0
  wait $! || status=$?
  echo "exited $status" >&3
) &
watcher_pid=$!

# Waits for the compositor's word, or its end; the limit only guards a hang.
if ! read -r -t 60 word display <&3 || [[ $word != ready ]]; then
  echo "with_sway.sh: sway did not start (${word:-no word} ${display:-}); its log:" >&2
  cat "$dir/sway.log" >&2
  exit 1
fi
sway_pid=$(cat "$dir/pid")

status=0
WAYLAND_DISPLAY=$display XDG_RUNTIME_DIR=$dir/runtime "$@" || status=$?
exit $status
