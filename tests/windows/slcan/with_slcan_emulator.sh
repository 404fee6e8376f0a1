#!/usr/bin/env bash
# Runs a Windows program under Wine with the slcan device emulator on COM5: the emulator (a Linux
# program) makes a pty, $WINEPREFIX/dosdevices/com5 becomes a link to it, and the program finds in
# QDM2600_BEX_CAN_TEST_SLCAN_HEARD the file where the emulator writes each command it hears and in
# QDM2600_BEX_CAN_TEST_SLCAN_COMMANDS the file whose added lines it follows. The emulator is ended
# by its process ID when the program ends.
# Usage: with_slcan_emulator.sh EMULATOR COMMAND...   (in a Wine session: WINEPREFIX set)
set -uo pipefail
emulator=$1
shift
: "${WINEPREFIX:?runs in a Wine session (scripts/windows/wine-session.sh)}"
files=$(mktemp -d)
: >"$files/commands"
coproc device { exec "$emulator" --log "$files/heard" --commands "$files/commands"; }
device_pid=$device_PID
trap 'kill "$device_pid" 2>/dev/null; wait "$device_pid" 2>/dev/null; rm -rf -- "$files"' EXIT
if ! read -r -t 10 word port <&"${device[0]}" || [ "$word" != port ]; then
  echo "step failed: the slcan device emulator ($emulator) did not start" >&2
  exit 1
fi
ln -sfn "$port" "$WINEPREFIX/dosdevices/com5"
QDM2600_BEX_CAN_TEST_SLCAN_HEARD="Z:$files/heard" QDM2600_BEX_CAN_TEST_SLCAN_COMMANDS="Z:$files/commands" "$@"
