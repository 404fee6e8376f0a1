#!/usr/bin/env bash
# Draws the application icon (a CAN bus: two twisted-pair lines with three nodes on them) and
# writes it in several sizes: PNGs for the desktop and one multi-size .ico for the program.
# Needs ImageMagick. Run from anywhere; writes into res/icons/.
set -euo pipefail
cd "$(dirname "$0")/icons"
convert -size 256x256 xc:none \
  -fill '#1F4E8C' -stroke '#0E2A52' -strokewidth 8 -draw 'roundrectangle 8,8 248,248 40,40' \
  -stroke '#F2B233' -strokewidth 14 -draw 'line 24,150 232,150' \
  -stroke '#6CC24A' -strokewidth 14 -draw 'line 24,196 232,196' \
  -stroke '#FFFFFF' -strokewidth 8 \
  -draw 'line 64,110 64,196' -draw 'line 128,110 128,196' -draw 'line 192,110 192,196' \
  -fill '#FFFFFF' -stroke '#0E2A52' -strokewidth 6 \
  -draw 'roundrectangle 36,40 92,110 10,10' -draw 'roundrectangle 100,40 156,110 10,10' \
  -draw 'roundrectangle 164,40 220,110 10,10' \
  app-256.png
for size in 16 24 32 48 64 128; do
  convert app-256.png -filter Lanczos -resize ${size}x${size} app-$size.png
done
convert app-16.png app-24.png app-32.png app-48.png app-64.png app-256.png QDM2600_BEX_CAN_Utility.ico
