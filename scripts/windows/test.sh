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
# A display of its own for the windows (the first free number from 90).
display=90
while [ -e /tmp/.X11-unix/X$display ] || [ -e /tmp/.X$display-lock ]; do display=$((display + 1)); done
Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null' EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done

DISPLAY=:$display bash scripts/windows/wine-session.sh ctest --preset windows --output-junit "$PWD/$results/ctest.xml"
ctest_status=$?
took=$(($(date +%s) - started))
counts=$(python3 scripts/windows/count-results.py "$results")
if [ $ctest_status -eq 0 ]; then
  echo "$what: PASSED ($counts) in $took s"
else
  echo "$what: FAILED ($counts) in $took s"
  exit 1
fi
