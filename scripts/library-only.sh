#!/usr/bin/env bash
# Builds the adapter library and its tests as a machine with only a compiler, CMake and GoogleTest
# would (preset "library-only": Qt and pkg-config hidden from CMake, the utility off). Runs ctest
# there and fails when any compile or link line of that build names Qt.
# Usage: library-only.sh   (in build/library-only, made afresh)
set -uo pipefail
cd "$(dirname "$0")/.."
dir=build/library-only
rm -rf "$dir"
mkdir -p "$dir"
log=$dir/build.log
if ! cmake --preset library-only >"$log" 2>&1 || ! cmake --build --preset library-only >>"$log" 2>&1; then
  tail -n 60 "$log"
  echo "library alone: build failed"
  exit 1
fi
grep -F -- "-- Qt 6" "$log" || true
status=0
# Every compile line, and every link line and response file, of this build.
if grep -l -i "qt6" "$dir/compile_commands.json" $(find "$dir" -name link.txt -o -name '*.rsp') 2>/dev/null; then
  echo "library alone: the files above name Qt"
  status=1
fi
if find "$dir" -maxdepth 1 -name 'libQDM2600_BEX_CAN_qt*' | grep -q .; then
  echo "library alone: the Qt module was built"
  status=1
fi
ctest --preset library-only || status=1
exit $status
