#!/usr/bin/env bash
# Runs a command on a private virtual X display of its own, then ends the
# display. Used for tests that need a real X server but no desktop.
#   tests/e2e/with_xvfb.sh COMMAND [ARGS...]
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
tw_init
tw_start_xvfb 1024x768x24
status=0
"$@" || status=$?
exit $status
