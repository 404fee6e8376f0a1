#!/usr/bin/env bash
# Runs a command with DISPLAY set to an Xvfb display of its own, ended after it. Xvfb takes a free
# display number itself and says which (-displayfd), so X servers that other programs start at the
# same time never race it for one; the command runs only once the server answers on that display.
# When it does not, the command is not run: a line "step failed: virtual display: <why>" and
# Xvfb's output go to stderr, and the status is 1.
# Usage: on-virtual-display.sh [-s "<Xvfb screen options>"] command [argument...]
set -uo pipefail
. "$(dirname "$0")/start-xvfb.sh"
screen_options=(-screen 0 1280x1024x24)
if [ "${1:-}" = -s ]; then
  read -ra screen_options <<<"$2"
  shift 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/qdm2600-display.XXXXXX") || exit 1
xvfb=""
end() {
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$work"
}
trap end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
did_not_start() {
  echo "step failed: virtual display: $1" >&2
  echo "--- Xvfb's output:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
}

command -v Xvfb >/dev/null || did_not_start "no Xvfb (make deps)"
# Two X servers looking for a free number at the same moment can take each other's socket file:
# the project's own starters (these scripts, the command-line tests) take turns through a lock.
{ exec 9>>/tmp/QDM2600_BEX_CAN-xvfb-start.lock; } 2>/dev/null && flock -w 60 9
start_xvfb "$work" Xvfb "${screen_options[@]}" -nolisten tcp
if [ -z "$display" ]; then
  if kill -0 "$xvfb" 2>/dev/null; then
    did_not_start "Xvfb named no display within 30 s"
  fi
  wait "$xvfb"
  status=$?
  xvfb=""
  did_not_start "Xvfb ended with status $status before naming a display"
fi
exec 9>&-
xdpyinfo -display ":$display" >/dev/null 2>&1 || did_not_start "Xvfb named display :$display but does not answer on it"
DISPLAY=:$display "$@"
