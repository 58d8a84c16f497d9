#!/usr/bin/env bash
# What reading the settings costs, whatever the file holds: builds the
# benchmark in the release build and loads 100 MB files (one JSON array, one
# string, an object of many members) and the largest file that is read (just
# under 1 MiB), each in a fresh process; prints load time and peak RSS.
#
#   scripts/bench-settings.sh [MEGABYTES]   (default 100)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target tarnwick_settings_bench >/dev/null
build/release/tests/faults/tarnwick_settings_bench "${1:-100}" | grep -v ' - Tarnwick - '
