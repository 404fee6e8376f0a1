#!/usr/bin/env bash
# Runs every benchmark once with its default length and prints the figures (about 14 minutes, and
# 4 more for the Win32 window under Wine when the mingw-w64 compilers and Wine are there).
# They never fail on a figure; the receive benchmark runs offscreen and, when Xvfb is there, on X.
set -euo pipefail
build=build/default
export QT_QPA_PLATFORM=offscreen
"$build/adapter_receive_bench"
# The window's benchmarks run quiet, then with two CPU hogs beside them (a busy machine).
for hogs in 0 2; do
  "$build/periodic_send_bench" --hogs "$hogs"
  "$build/receive_bench" --hogs "$hogs" || true
  "$build/qt_virtualcan_bench" --hogs "$hogs" || true
done
if command -v Xvfb >/dev/null; then
  QT_QPA_PLATFORM=xcb bash scripts/on-virtual-display.sh "$build/receive_bench" || true
fi
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  bash scripts/windows/bench.sh || true
fi
