#!/usr/bin/env bash
# Runs every benchmark once with its default length and prints the figures (several minutes).
# They never fail on a figure; the receive benchmark runs offscreen and, when Xvfb is there, on X.
set -euo pipefail
build=build/default
export QT_QPA_PLATFORM=offscreen
"$build/adapter_receive_bench"
"$build/periodic_send_bench"
"$build/receive_bench"
if command -v xvfb-run >/dev/null; then
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$build/receive_bench"
fi
