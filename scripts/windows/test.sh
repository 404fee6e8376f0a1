#!/usr/bin/env bash
# The Windows stage of `make test`: the cross build (preset "windows") and its tests under Wine on
# a virtual display, in a Wine session of their own. Prints ctest's output and one summary line;
# the counts are of test cases, each GoogleTest case counted by itself. A stage that fails says at
# which step, and shows that step's output.
set -uo pipefail
cd "$(dirname "$0")/../.."
what="Windows stage"
started=$(date +%s)
failed() {
  echo "$what: FAILED ($1) in $(($(date +%s) - started)) s"
  exit 1
}
bash scripts/install-windows-deps.sh || failed "the Windows packages could not be installed"
build=build/windows
log=build/windows-build.log
mkdir -p build
if ! { cmake --preset windows >"$log" 2>&1 && cmake --build --preset windows >>"$log" 2>&1; }; then
  tail -n 60 "$log"
  failed "the build failed, see $log"
fi

# GoogleTest programs write their reports here (cmake/Windows.cmake).
results=$build/test-results
rm -rf "$results" && mkdir -p "$results"
# The wrappers name a set-up step that failed on stderr ("step failed: ..."); it is shown as it
# comes and kept for the summary.
errors=$build/test-run.stderr
{
  bash scripts/on-virtual-display.sh \
    bash scripts/windows/wine-session.sh ctest --preset windows --output-junit "$PWD/$results/ctest.xml" \
    2>&1 1>&3 3>&- | tee "$errors" >&2
} 3>&1
ctest_status=${PIPESTATUS[0]}
if [ ! -f "$results/ctest.xml" ]; then
  step=$(sed -n 's/^step failed: //p' "$errors" | tail -n 1)
  failed "ctest did not run: ${step:-the run ended with status $ctest_status before ctest wrote its report}"
fi
counts=$(python3 scripts/windows/count-results.py "$results") || failed "$counts"
[ $ctest_status -eq 0 ] || failed "$counts"
echo "$what: PASSED ($counts) in $(($(date +%s) - started)) s"
