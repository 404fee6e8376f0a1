#!/usr/bin/env bash
# Starts the utility on the simulated adapter. Without a display it says so, runs the window on a
# virtual X display and serves that display over VNC on 127.0.0.1 only (Qt's own VNC platform
# cannot be bound to one address, so it would be open to the whole network).
set -euo pipefail
program=$1
export QDM2600_BEX_CAN_BUS=${QDM2600_BEX_CAN_BUS:-sim}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

port=${VNC_PORT:-5900}
display=:$(( port - 5900 + 42 ))
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set)."
Xvfb "$display" -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
x11vnc_pid=""
trap 'kill $xvfb ${x11vnc_pid} 2>/dev/null || true' EXIT
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
x11vnc -display "$display" -localhost -rfbport "$port" -forever -shared -nopw -quiet >/dev/null 2>&1 &
x11vnc_pid=$!
echo "The window is served over VNC on 127.0.0.1:$port. Connect a viewer, e.g.: vncviewer 127.0.0.1:$port"
echo "(from another machine: ssh -L $port:127.0.0.1:$port <this host>, then vncviewer localhost:$port)"
DISPLAY=$display "$program"
