#!/usr/bin/env bash
# Starts the utility on the simulated adapter. Without a display it says so and serves the window
# over VNC on 127.0.0.1 instead.
set -euo pipefail
program=$1
export QDM2600_BEX_CAN_BUS=${QDM2600_BEX_CAN_BUS:-sim}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  port=${VNC_PORT:-5900}
  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set)."
  echo "Serving the window over VNC on 127.0.0.1:$port. Connect a viewer, e.g.: vncviewer 127.0.0.1:$port"
  echo "(from another machine: ssh -L $port:127.0.0.1:$port this-host, then vncviewer localhost:$port)"
  exec "$program" -platform "vnc:addr=127.0.0.1:port=$port:size=1024x640"
fi
exec "$program"
