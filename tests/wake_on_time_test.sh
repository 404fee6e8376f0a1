#!/usr/bin/env bash
# Runs wake_on_time_tests (tests/wakeontime/) as nobody, an ordinary account (no real-time or nice
# limits, no capabilities): with no system bus at all, with a bus that accepts and never answers
# (each step is bounded: a hang fails it), with a bus but no RealtimeKit, and beside RealtimeKit on
# a bus of its own (scripts/realtimekit-bus.sh), once more with a low limit on its requests. Root
# starts the daemons and the account; the programs run from a copy nobody can reach.
# Usage: wake_on_time_test.sh BUILD_DIR 1 (1: built with libdbus-1)
set -euo pipefail
build=$1
if [ "${2:-}" != 1 ]; then
  echo "skipped: built without libdbus-1, so there is no RealtimeKit request to test"
  exit 77
fi
if [ "$(id -u)" != 0 ]; then
  echo "skipped: starting RealtimeKit's daemon and running as nobody need root"
  exit 77
fi
here=$(cd "$(dirname "$0")/.." && pwd)
programs=$(mktemp -d)
trap 'rm -rf "$programs"' EXIT
chmod 755 "$programs"
cp "$build/wake_on_time_tests" "$build"/libQDM2600_BEX_CAN.so* "$programs"/
as_nobody() {
  prlimit --rtprio=0 --nice=0 \
    setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --bounding-set=-all -- \
    env LD_LIBRARY_PATH="$programs" "$@"
}
export -f as_nobody
export programs
echo "== no system bus: the normal class's shortest slice"
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$programs/no-bus EXPECTED_WAKE_ON_TIME=fallback \
  as_nobody "$programs/wake_on_time_tests" || { echo "step failed: without a system bus" >&2; exit 1; }
echo "== a system bus that never answers: the fallback, within the exchange's second, asked once"
silent=$programs/silent-bus
/usr/bin/python3 - "$silent" "$programs/connections" <<'PY' &
import os, socket, sys
listener = socket.socket(socket.AF_UNIX)
listener.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o777)
listener.listen(8)
held = []
while True:
    held.append(listener.accept()[0])
    with open(sys.argv[2], "w") as count:
        count.write(str(len(held)))
PY
silent_pid=$!
trap 'kill "$silent_pid" 2>/dev/null || true; rm -rf "$programs"' EXIT
for _ in $(seq 100); do [ -S "$silent" ] && break; sleep 0.05; done
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$silent EXPECTED_WAKE_ON_TIME=fallback \
  timeout 60 bash -c 'as_nobody "$@"' _ "$programs/wake_on_time_tests" ||
  { echo "step failed: with a bus that never answers" >&2; exit 1; }
# Three of the tests ask: two through the program's own copy of platform/WakeOnTime, one through
# the library's. After each copy's first found no answer, it does not ask again.
connections=$(cat "$programs/connections" 2>/dev/null || echo 0)
[ "$connections" = 2 ] ||
  { echo "step failed: a bus that never answered was asked $connections times, not once by each copy" >&2; exit 1; }
echo "== the same silent bus, a process of its own: the Auto Send timer goes on at once, and asks once"
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$silent EXPECTED_WAKE_ON_TIME=silent \
  timeout 60 bash -c 'as_nobody "$@"' _ "$programs/wake_on_time_tests" --gtest_filter=WakeOnTime.TheAutoSendTimerDoesNotWaitForAnAnswer ||
  { echo "step failed: the Auto Send timer beside a bus that never answers" >&2; exit 1; }
after=$(cat "$programs/connections" 2>/dev/null || echo 0)
[ "$after" = $((connections + 1)) ] ||
  { echo "step failed: the timer and a later ask made $((after - connections)) connections, not one" >&2; exit 1; }
echo "== a system bus without RealtimeKit: the fallback"
EXPECTED_WAKE_ON_TIME=fallback timeout 60 bash "$here/scripts/realtimekit-bus.sh" --without-realtimekit \
  as_nobody "$programs/wake_on_time_tests" || { echo "step failed: on a bus without RealtimeKit" >&2; exit 1; }
echo "== beside RealtimeKit: the real-time class it grants"
EXPECTED_WAKE_ON_TIME=RealtimeKit bash "$here/scripts/realtimekit-bus.sh" as_nobody "$programs/wake_on_time_tests" ||
  { echo "step failed: beside RealtimeKit" >&2; exit 1; }
echo "== beside RealtimeKit letting through three requests a burst of 5 s: its refusal holds only for a while"
EXPECTED_WAKE_ON_TIME=RealtimeKitLimit bash "$here/scripts/realtimekit-bus.sh" \
  --realtimekit-option=--actions-per-burst-max=3 --realtimekit-option=--actions-burst-sec=5 \
  as_nobody "$programs/wake_on_time_tests" --gtest_filter=WakeOnTime.ARefusalAtRealtimeKitsLimitHoldsOnlyForAWhile ||
  { echo "step failed: beside RealtimeKit at its limit" >&2; exit 1; }
