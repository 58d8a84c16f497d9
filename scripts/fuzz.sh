#!/usr/bin/env bash
# Builds Tarnwick's fuzz targets (tests/fuzz: clang, libFuzzer, ASan + UBSan)
# and runs them, each from its seed corpus, for as long as asked; prints the
# executions of each target and the total. A crash, hang or failed check stops
# with a non-zero status and leaves the input under the build folder.
#
#   scripts/fuzz.sh                  every target for 60 s
#   scripts/fuzz.sh --seconds 3600   every target for an hour
#   scripts/fuzz.sh --runs 4000 json every named target for 4000 runs
#   options: --build-dir DIR (default build/fuzz), --build-only, --no-build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir="$root/build/fuzz"
limit=(-max_total_time=60)
build=1
run=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) limit=(-max_total_time="$2"); shift 2 ;;
    --runs) limit=(-runs="$2"); shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --build-only) run=0; shift ;;
    --no-build) build=0; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(settings json version_file version_args)

if [ $build -eq 1 ]; then
  launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root/tests/fuzz" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" >/dev/null
  cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
fi
[ $run -eq 1 ] || exit 0

mkdir -p "$build_dir/artifacts"
total=0
for target in "${targets[@]}"; do
  scratch=$(mktemp -d)
  log="$build_dir/fuzz_$target.log"
  # New inputs go to the scratch folder, never into the seed corpus in the tree.
  if ! "$build_dir/fuzz_$target" "${limit[@]}" -seed=0 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$build_dir/artifacts/${target}-" "$scratch" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
    rm -rf "$scratch"
    tail -n 40 "$log" >&2
    echo "fuzz.sh: $target failed; see $log and $build_dir/artifacts" >&2
    exit 1
  fi
  rm -rf "$scratch"
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  printf '%-14s %12s executions\n' "$target" "${runs:-0}"
  total=$((total + ${runs:-0}))
done
printf '%-14s %12s executions\n' "total" "$total"
