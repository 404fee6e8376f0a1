#!/usr/bin/env bash
# `make bench-windows`: the receive benchmark through the Win32 window under Wine on a virtual
# display, in a fresh Wine session, quiet and then with two CPU hogs beside it (Linux processes, as
# a build in the background would be). Prints the figures and the machine's load before each run.
# Usage: bench.sh [flood seconds, default 10] [load seconds, default 60]
set -euo pipefail
cd "$(dirname "$0")/../.."
flood=${1:-10}
load=${2:-60}
bash scripts/install-windows-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target win32_receive_bench -- --no-print-directory >/dev/null
bench=build/windows/win32_receive_bench.exe

hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; done
  hogs=()
}
trap stop_hogs EXIT
status=0
for count in 0 2; do
  for _ in $(seq "$count"); do
    bash -c 'while :; do :; done' &
    hogs+=($!)
  done
  echo
  echo "== Win32 window under Wine, $count CPU hog(s) beside; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  bash scripts/on-virtual-display.sh bash scripts/windows/wine-session.sh wine "$bench" "$flood" "$load" || status=1
  stop_hogs
done
exit $status
