#!/usr/bin/env bash
# The Windows stage of `make test`: the cross build (preset "windows") and its tests under Wine on
# a virtual display, in a Wine session of their own. Prints ctest's output and one summary line;
# the counts are of test cases, each GoogleTest case counted by itself.
set -uo pipefail
cd "$(dirname "$0")/../.."
what="Windows stage"
started=$(date +%s)
bash scripts/install-windows-deps.sh || { echo "$what: FAILED (the Windows packages could not be installed)"; exit 1; }
build=build/windows
log=build/windows-build.log
mkdir -p build
if ! { cmake --preset windows >"$log" 2>&1 && cmake --build --preset windows >>"$log" 2>&1; }; then
  tail -n 60 "$log"
  echo "$what: FAILED (the build failed, see $log) in $(($(date +%s) - started)) s"
  exit 1
fi

# GoogleTest programs write their reports here (cmake/Windows.cmake).
results=$build/test-results
rm -rf "$results" && mkdir -p "$results"
bash scripts/windows/on-virtual-display.sh \
  bash scripts/windows/wine-session.sh ctest --preset windows --output-junit "$PWD/$results/ctest.xml"
ctest_status=$?
took=$(($(date +%s) - started))
counts=$(python3 scripts/windows/count-results.py "$results")
if [ $ctest_status -eq 0 ]; then
  echo "$what: PASSED ($counts) in $took s"
else
  echo "$what: FAILED ($counts) in $took s"
  exit 1
fi
