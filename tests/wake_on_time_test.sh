#!/usr/bin/env bash
# Runs wake_on_time_tests (tests/wakeontime/) as nobody, an ordinary account (no real-time or nice
# limits, no capabilities): once with no system bus at all, once beside RealtimeKit on a bus of its
# own (scripts/realtimekit-bus.sh). Root starts the daemons and the account; the programs run from
# a copy nobody can reach. Usage: wake_on_time_test.sh BUILD_DIR
set -euo pipefail
build=$1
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
echo "== beside RealtimeKit: the real-time class it grants"
EXPECTED_WAKE_ON_TIME=RealtimeKit bash "$here/scripts/realtimekit-bus.sh" as_nobody "$programs/wake_on_time_tests" ||
  { echo "step failed: beside RealtimeKit" >&2; exit 1; }
