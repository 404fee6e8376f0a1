#!/usr/bin/env bash
# Builds and runs every test headless, in four builds, and prints each ctest summary:
# the normal build, the whole suite under ASan+UBSan, the adapter library's tests and the
# utility's thread tests under TSan, the adapter library alone as a machine without Qt builds it;
# checks the Debian packages (built as packagers build them) with lintian; builds the Release
# (-O3) preset without running its tests, so that no -O3-only warning comes in;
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
# The packages the default build's ctest made (package_build), with lintian's informational and
# pedantic tags shown too: no error, no warning, and no hardening-no-* tag at any level (they are
# built with Debian's hardening flags).
echo "=== Debian packages: lintian -I --pedantic ==="
if ! command -v lintian >/dev/null; then
  echo "lintian: FAILED (no lintian: make deps)"
  status=1
elif debs=(build/default/package/*.deb) && [ -f "${debs[0]}" ]; then
  hints=$(lintian -I --pedantic --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v '^running with root privileges')
  [ -z "$hints" ] || echo "$hints"
  if grep -qE '^(E|W): ' <<<"$hints"; then
    echo "lintian: FAILED (an error or a warning)"
    status=1
  elif grep -qE '^[A-Z]: [^ ]+: hardening-no-' <<<"$hints"; then
    echo "lintian: FAILED (a hardening-no-* tag: a binary built without Debian's hardening flags)"
    status=1
  else
    echo "lintian: no error, no warning, no hardening tag"
  fi
else
  echo "lintian: not run, the default build made no package"
  status=1
fi
# Release (-O3) is how packagers build; some warnings come only with its optimisation. Every
# target is built, warnings as errors, and no test is run: the default build's tests cover the code.
echo "=== release build: every target at -O3, warnings as errors (no tests run) ==="
if cmake --preset release >build/release-build.log 2>&1 && cmake --build --preset release >>build/release-build.log 2>&1; then
  echo "release: built, no warnings"
else
  grep -E -B2 -A6 'error|warning' build/release-build.log | tail -n 60
  echo "release: build failed"
  status=1
fi
echo "=== library alone: no Qt, no pkg-config (BUILD_UTILITY=OFF) ==="
bash scripts/library-only.sh || status=1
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
