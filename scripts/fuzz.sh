#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ (the `fuzz` preset: clang, ASan+UBSan) and runs them.
#   scripts/fuzz.sh replay      each target runs every input of its committed corpus once
#   scripts/fuzz.sh [SECONDS]   each target fuzzes for SECONDS (default 60); new inputs are kept in
#                               build/fuzz/corpus/<target>, inputs that break a check in build/fuzz/found/
set -uo pipefail
cd "$(dirname "$0")/.."
mode=${1:-60}
if [ "$mode" != replay ] && ! [[ "$mode" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 replay | SECONDS" >&2
  exit 2
fi
mkdir -p build
log=build/fuzz-build.log
if ! { cmake --preset fuzz >"$log" 2>&1 && cmake --build --preset fuzz >>"$log" 2>&1; }; then
  tail -n 60 "$log"
  echo "fuzz: build failed"
  exit 1
fi
status=0
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  program=build/fuzz/fuzz/$target
  if [ "$mode" = replay ]; then
    inputs=("$seeds"*)
    if "$program" -runs=0 "$seeds" >"build/fuzz/$target.log" 2>&1; then
      echo "$target: ${#inputs[@]} inputs replayed, all checks hold"
    else
      tail -n 40 "build/fuzz/$target.log"
      echo "$target: FAILED (build/fuzz/$target.log)"
      status=1
    fi
  else
    corpus=build/fuzz/corpus/$target
    found=build/fuzz/found/$target
    mkdir -p "$corpus" "$found"
    echo "=== $target: fuzzing for $mode s ==="
    "$program" -max_total_time="$mode" -print_final_stats=1 -artifact_prefix="$found/" "$corpus" "$seeds" \
      >"build/fuzz/$target.log" 2>&1 || { status=1; echo "$target: FAILED, input kept in $found/"; }
    grep -E '^stat::number_of_executed_units|^Done' "build/fuzz/$target.log" | tail -n 2
    tail -n 25 "build/fuzz/$target.log" | grep -E 'ERROR|check failed|SUMMARY' || true
  fi
done
exit $status
