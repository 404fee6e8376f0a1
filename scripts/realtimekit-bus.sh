#!/usr/bin/env bash
# Runs "$@" beside RealtimeKit, as a desktop offers it, on a D-Bus system bus of its own: nothing of
# the machine's own bus or policy is touched. The desktop's policy (polkit, which grants a user of
# an active session real-time threads) is played by scripts/realtimekit-policy.py, which grants
# every request. Needs root (RealtimeKit's daemon does); "$@" runs as root too, so give it the
# account itself (setpriv). Exit status: that of "$@".
#   usage: realtimekit-bus.sh [--without-realtimekit | --realtimekit-option=OPTION...] command...
#   (--without-realtimekit: the bus alone; --realtimekit-option: passed to RealtimeKit's daemon)
set -euo pipefail
realtimekit=1
daemon_options=()
if [ "${1:-}" = --without-realtimekit ]; then
  realtimekit=
  shift
fi
while [ -n "$realtimekit" ] && [[ "${1:-}" == --realtimekit-option=* ]]; do
  daemon_options+=("${1#--realtimekit-option=}")
  shift
done
dir=$(mktemp -d)
chmod 755 "$dir"
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap stop EXIT
cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF
# The daemons' own lines go to a log, shown when a step fails.
log=$dir/daemons.log
fail() { cat "$log" >&2; echo "step failed: $1" >&2; exit 1; }
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile 2>>"$log" &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus_socket"
for _ in $(seq 100); do [ -S "$dir/system_bus_socket" ] && break; sleep 0.05; done
[ -S "$dir/system_bus_socket" ] || fail "the D-Bus daemon did not start"
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 "$here/realtimekit-policy.py" 2>>"$log" &
pids+=($!)
names=(org.freedesktop.PolicyKit1)
if [ -n "$realtimekit" ]; then
  /usr/libexec/rtkit-daemon --no-canary "${daemon_options[@]}" 2>>"$log" &
  pids+=($!)
  names+=(org.freedesktop.RealtimeKit1)
fi
on_bus() {
  local listed
  listed=$(dbus-send --system --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames 2>/dev/null) ||
    return 1
  for name in "${names[@]}"; do grep -q "\"$name\"" <<<"$listed" || return 1; done
}
for _ in $(seq 100); do
  if on_bus; then
    ready=1
    break
  fi
  sleep 0.1
done
[ -n "${ready:-}" ] || fail "RealtimeKit or the policy did not come on the bus"
"$@"
