#!/usr/bin/env bash
# Builds and runs every test headless, in four builds, and prints each ctest summary:
# the normal build, the whole suite under ASan+UBSan, the adapter library's tests and the
# utility's thread tests under TSan, the adapter library alone as a machine without Qt builds it;
# then the normal build's SocketCAN tests in a qemu VM with a real kernel (scripts/vm/run.sh),
# then the Windows build's tests under Wine (scripts/windows/test.sh), then every fuzz target
# replays its corpus.
set -uo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
mkdir -p build
status=0
for preset in default asan tsan; do
  echo "=== $preset build ==="
  log=build/$preset-build.log
  if cmake --preset "$preset" >"$log" 2>&1 && cmake --build --preset "$preset" >>"$log" 2>&1; then
    ctest --preset "$preset" || status=1
  else
    tail -n 60 "$log"
    echo "$preset: build failed"
    status=1
  fi
done
echo "=== library alone: no Qt, no pkg-config (BUILD_UTILITY=OFF) ==="
bash scripts/library-only.sh build/library-only || status=1
echo "=== SocketCAN VM: the default build's SocketCAN tests in a real Linux kernel (qemu) ==="
if [ -x build/default/adapterlib_tests ]; then
  bash scripts/vm/run.sh build/default || status=1
else
  echo "SocketCAN VM suite: not run, the default build failed"
  status=1
fi
echo "=== Windows: the mingw-w64 build's tests under Wine ==="
bash scripts/windows/test.sh || status=1
echo "=== fuzz corpus replay ==="
bash scripts/fuzz.sh replay || status=1
exit $status
