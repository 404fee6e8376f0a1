#!/usr/bin/env bash
# Runs the utility on the simulated adapter under a virtual X server, waits for its main window,
# grabs it and saves it as a PNG.   usage: screenshot.sh <program> <out.png>
set -euo pipefail
program=$(realpath "$1")
out=$2
title=QDM2600_BEX_CAN_Utility

if [ -z "${SCREENSHOT_INNER:-}" ]; then
  exec env SCREENSHOT_INNER=1 bash "$(dirname "$0")/on-virtual-display.sh" -s "-screen 0 1280x1024x24 -dpi 96" \
    "$0" "$program" "$out"
fi

export QDM2600_BEX_CAN_BUS=sim
"$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

# The window exists once xwininfo finds it by its caption; give it a moment to paint.
for _ in $(seq 1 100); do
  xwininfo -name "$title" >/dev/null 2>&1 && break
  sleep 0.1
done
xwininfo -name "$title" >/dev/null
sleep 1.5
id=$(xwininfo -name "$title" | awk '/Window id:/ {print $4}')
import -window "$id" "$out"
echo "saved $out ($(identify -format '%wx%h' "$out"))"
