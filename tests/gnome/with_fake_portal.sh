#!/usr/bin/env bash
# Runs a command on a private session bus beside fake_portal_frontend.py (a
# RemoteDesktop portal at version 2, which keeps grants). The command gets
# DBUS_SESSION_BUS_ADDRESS, XDG_CONFIG_HOME (an empty folder of its own) and
# TARNWICK_PORTAL_LOG (what each SelectDevices asked).
#   tests/gnome/with_fake_portal.sh COMMAND [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-portal.XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/config"
export HOME=$dir XDG_CONFIG_HOME=$dir/config TARNWICK_PORTAL_LOG=$dir/requests.log
touch "$TARNWICK_PORTAL_LOG"
exec dbus-run-session -- bash -c '
  coproc frontend { exec /usr/bin/python3 "$0/fake_portal_frontend.py"; }
  if ! read -r -t 60 word <&"${frontend[0]}" || [[ $word != ready ]]; then
    echo "with_fake_portal.sh: the fake portal did not start" >&2
    exit 1
  fi
  status=0
  "${@}" || status=$?
  kill "$frontend_PID"
  exit $status' "$here" "$@"
