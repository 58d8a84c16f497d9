#!/usr/bin/env bash
# Tarnwick's one test command: installs what is missing (Debian 12), then
# configures, builds and runs every test in the debug build, the suite again
# under AddressSanitizer + UndefinedBehaviorSanitizer, and the unit tests under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

"$(dirname "$0")/install-deps.sh"

jobs=$(nproc 2>/dev/null || echo 2)
status=0
for preset in dev asan tsan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
