# Sourced by with_sway.sh and with_weston.sh: a folder of the compositor's own,
# the user it runs as, its start, the wait for its "ready" word and the end.
#   private_folder NAME             makes $dir (with runtime/, the events pipe
#                                   and $dir/announce, which the compositor
#                                   runs once it listens), ended at exit
#   run_beside NAME COMMAND...      starts "${launch[@]}" (set by the caller)
#                                   in that folder, runs COMMAND with its
#                                   WAYLAND_DISPLAY and XDG_RUNTIME_DIR, exits
#                                   with COMMAND's status; with
#                                   command_as_compositor=1 COMMAND runs as the
#                                   compositor's user too (HOME and TMPDIR in
#                                   the folder), for a compositor that grants
#                                   by a client's program, which it reads from
#                                   /proc and may not for another user's

dir=""
compositor_pid=""
watcher_pid=""
cleanup() {
  [[ -n $compositor_pid ]] && kill "$compositor_pid" 2>/dev/null || true
  [[ -n $watcher_pid ]] && wait "$watcher_pid" 2>/dev/null || true
  [[ -n $dir ]] && rm -rf "$dir"
}
trap cleanup EXIT

private_folder() {
  dir=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-$1.XXXXXX")
  mkdir -m 700 "$dir/runtime"
  mkfifo "$dir/events"
  # It tells the socket's name.
  printf '#!/bin/sh\nprintf "ready %%s\\n" "$WAYLAND_DISPLAY" > %q\n' "$dir/events" >"$dir/announce"
  chmod 755 "$dir/announce"
}

run_beside() {
  local name=$1
  shift
  # Wayland compositors refuse root or need no privilege: under root the
  # compositor runs as the user nobody, owning its folder.
  local as_user=()
  if [[ $(id -u) -eq 0 ]]; then
    chown -R 65534:65534 "$dir"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi

  # Opened for reading and writing, the pipe neither blocks here nor ends
  # when a writer closes it.
  exec 3<>"$dir/events"
  (
    env -u WAYLAND_DISPLAY -u DISPLAY HOME="$dir" XDG_RUNTIME_DIR="$dir/runtime" \
      ${as_user[@]+"${as_user[@]}"} "${launch[@]}" >"$dir/$name.log" 2>&1 &
    echo $! >"$dir/pid"
    local status=0
    wait $! || status=$?
    echo "exited $status" >&3
  ) &
  watcher_pid=$!

  # Waits for the compositor's word, or its end; the limit only guards a hang.
  local word display
  if ! read -r -t 60 word display <&3 || [[ $word != ready ]]; then
    echo "with_$name.sh: $name did not start (${word:-no word} ${display:-}); its log:" >&2
    cat "$dir/$name.log" >&2
    exit 1
  fi
  compositor_pid=$(cat "$dir/pid")

  local status=0
  if [[ ${command_as_compositor:-} == 1 ]]; then
    mkdir -p "$dir/tmp"
    [[ ${#as_user[@]} -gt 0 ]] && chown 65534:65534 "$dir/tmp"
    WAYLAND_DISPLAY=$display XDG_RUNTIME_DIR=$dir/runtime HOME=$dir TMPDIR=$dir/tmp \
      ${as_user[@]+"${as_user[@]}"} "$@" || status=$?
  else
    WAYLAND_DISPLAY=$display XDG_RUNTIME_DIR=$dir/runtime "$@" || status=$?
  fi
  exit $status
}
