#!/bin/dash
# Receive benchmark, run inside the SocketCAN test VM (scripts/vm/run.sh --bench): cangen frames on
# vcan0 (-D i: a counter in the data bytes) received at the same time by candump and by
# socketcan_receive_bench through CAN_Receive_Block, both asking for the same socket receive buffer
# (candump -r, the size our library asks for). Prints, for each receiver, frames received, lost
# (sent - received), frames missing between the first and the last received (gaps in the counter),
# receive rate and CPU time per frame, and our CPU per frame over candump's. Rounds: a flood (-g 0)
# as root (the buffer forced to the size asked) and as an ordinary account (nobody, no
# capabilities: the buffer capped at net.core.rmem_max), each on a quiet guest and with two busy
# loops competing for the guest's two CPUs; then as the ordinary account a paced full 1 Mbit/s bus
# (8,000 frames/s, in bursts a millisecond apart) with two busy loops; last, slcan through a pty
# (slcan_rounds). It prints figures and never fails on one.
build=${VM_BUILD_DIR:?VM_BUILD_DIR names the build directory}
flood_frames=${BENCH_FRAMES:-100000}
paced_frames=${BENCH_PACED_FRAMES:-40000}
# 8 frames a millisecond; cangen sleeps past its gap by some 0.4 ms in the emulator, so it sends 12.
paced_burst=${BENCH_PACED_BURST:-12}
buffer=4194304  # the receive buffer our library asks for (adapterlib/socketcan/ReceiveBuffer.h)
bench=$build/socketcan_receive_bench
slcan_seconds=${BENCH_SLCAN_SECONDS:-20}
clock_ticks=100  # USER_HZ: the unit of the CPU times in /proc/<pid>/stat

[ -x "$bench" ] || { echo "$bench is not built"; exit 1; }

wait_for() {
  tries=0
  until eval "$1"; do
    tries=$((tries + 1))
    [ $tries -lt 200 ] || { echo "gave up waiting for: $1"; return 1; }
    sleep 0.05
  done
}

# user + system time of process $1 in clock ticks (fields 14 and 15; candump's name has no blanks)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Reads candump -L lines "(seconds) vcan0 ID#DATA" and prints "received skipped seconds", the
# counter taken from the low four data bytes (least significant first).
candump_figures() {
  awk '
    function hexbyte(s,   digits) {
      digits = "0123456789ABCDEF"
      return (index(digits, substr(s, 1, 1)) - 1) * 16 + index(digits, substr(s, 2, 1)) - 1
    }
    {
      time = substr($1, 2, length($1) - 2) + 0
      data = substr($3, index($3, "#") + 1)
      sequence = hexbyte(substr(data, 1, 2)) + 256 * hexbyte(substr(data, 3, 2)) \
               + 65536 * hexbyte(substr(data, 5, 2)) + 16777216 * hexbyte(substr(data, 7, 2))
      if (received == 0) first = time
      else if (sequence > expected) skipped += sequence - expected
      expected = sequence + 1
      last = time
      received++
    }
    END { printf "%d %d %.6f\n", received, skipped, last - first }
  ' "$1"
}

row() {  # receiver received skipped seconds cpu_seconds
  awk -v who="$1" -v sent="$frames" -v received="$2" -v skipped="$3" -v seconds="$4" -v cpu="$5" 'BEGIN {
    rate = seconds > 0 ? received / seconds : 0
    per_frame = received > 0 ? cpu / received * 1e6 : 0
    printf "%-34s %9d %8d %8d %12.0f %10.2f\n", who, received, sent - received, skipped, rate, per_frame
  }'
}

# user (root or nobody) and a command: becomes the command run as that user, for nobody without
# capabilities (started with &, so that $! is the receiver's own process).
as_user() {
  user=$1
  shift
  if [ "$user" = root ]; then
    exec "$@"
  else
    exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  fi
}

round() {  # title user frames cangen-options...
  title=$1
  user=$2
  frames=$3
  shift 3
  echo
  echo "--- $title, as $user: $frames frames, cangen vcan0 $* -I i -L 8 -D i"
  rm -f /tmp/candump.log /tmp/candump.err /tmp/bench.out /tmp/bench.err
  as_user "$user" candump -L -r $buffer vcan0 >/tmp/candump.log 2>/tmp/candump.err &
  dump=$!
  wait_for 'grep -qs " vcan0 " /proc/net/can/rcvlist_all' || return 1
  dump_start=$(cpu_ticks $dump)
  as_user "$user" env QDM2600_BEX_CAN_BUS=socketcan:vcan0 "$bench" "$frames" 2000 >/tmp/bench.out 2>/tmp/bench.err &
  lib=$!
  wait_for 'grep -qs "^connected" /tmp/bench.out || ! kill -0 $lib 2>/dev/null' || return 1
  echo "capabilities in effect: ours $(awk '/^CapEff/ { print $2 }' /proc/$lib/status), candump's $(awk '/^CapEff/ { print $2 }' /proc/$dump/status)"
  sent_from=$(cut -d ' ' -f 1 /proc/uptime)
  cangen vcan0 "$@" -I i -L 8 -D i -n "$frames" || echo "cangen stopped early (exit $?)"
  sent_to=$(cut -d ' ' -f 1 /proc/uptime)
  wait $lib
  sleep 1  # candump writes out what it still holds
  dump_cpu=$(awk -v ticks="$(($(cpu_ticks $dump) - dump_start))" -v hz=$clock_ticks 'BEGIN { print ticks / hz }')
  kill $dump
  wait $dump 2>/dev/null

  awk -v from="$sent_from" -v to="$sent_to" -v n="$frames" \
    'BEGIN { printf "cangen: %d frames in %.2f s = %.0f frames/s offered\n", n, to - from, n / (to - from) }'
  sed 's/^/ours said: /' /tmp/bench.err
  sed -n 's/.* sequences=\([0-9-]*\).*/ours received the sequence numbers \1/p' /tmp/bench.out
  sed 's/^/candump said: /' /tmp/candump.err
  printf "%-34s %9s %8s %8s %12s %10s\n" receiver received lost skipped frames/s "CPU us/frame"
  ours=$(sed -n 's/.*frames=\([0-9]*\) skipped=\([0-9]*\) seconds=\([0-9.]*\) cpu_seconds=\([0-9.]*\).*/\1 \2 \3 \4/p' /tmp/bench.out)
  theirs=$(candump_figures /tmp/candump.log)
  if [ -n "$ours" ]; then
    row "CAN_Receive_Block (socketcan:vcan0)" $ours
  else
    echo "socketcan_receive_bench gave no figures:"
    cat /tmp/bench.out
  fi
  row "candump -L -r $buffer (to a file)" $theirs "$dump_cpu"
  [ -n "$ours" ] && echo "$ours $theirs $dump_cpu" | awk '{
    if ($1 > 0 && $5 > 0 && $8 > 0)
      printf "CPU per frame, ours / candump: %.2fx\n", ($4 / $1) / ($8 / $5)
  }'
}

hogs_start() {
  yes >/dev/null &
  hog1=$!
  yes >/dev/null &
  hog2=$!
}
hogs_stop() {
  kill $hog1 $hog2
  wait $hog1 $hog2 2>/dev/null
}

# user + nice + system + irq + softirq time of the whole guest in clock ticks (/proc/stat)
guest_busy_ticks() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9 }' /proc/stat; }

# The kernel's own slcan driver (slcand, then candump -L on slcan0) on the device emulator's pty,
# then our library (slcan_receive_bench) on another: each receives the emulator's paced full
# 1 Mbit/s bus (8,000 numbered frames/s) for $slcan_seconds. The driver works in the kernel, so
# its CPU is the whole guest's less the emulator's; for ours, that and our process's own.
slcan_rounds() {
  echo
  echo "--- slcan at 8000 frames/s for $slcan_seconds s: the kernel's slcan driver, then our library"
  rm -f /tmp/emulator.in /tmp/emulator.out /tmp/slcan-dump.log
  mkfifo /tmp/emulator.in
  "$build/slcan_emulator" </tmp/emulator.in >/tmp/emulator.out &
  device=$!
  exec 3>/tmp/emulator.in
  wait_for 'grep -qs "^port " /tmp/emulator.out' || return 1
  slcand -F -o -s8 "$(sed -n 's/^port //p' /tmp/emulator.out)" slcan0 &
  daemon=$!
  wait_for 'ip link show slcan0 >/dev/null 2>&1' || return 1
  ip link set slcan0 up
  candump -L slcan0 >/tmp/slcan-dump.log &
  dump=$!
  wait_for 'grep -qs " slcan0 " /proc/net/can/rcvlist_all' || return 1
  busy_start=$(guest_busy_ticks)
  device_start=$(cpu_ticks $device)
  echo "play 8000 $slcan_seconds" >&3
  tries=0
  until grep -qs "^played" /tmp/emulator.out || [ $tries -gt $((slcan_seconds * 5 + 150)) ]; do
    sleep 0.2
    tries=$((tries + 1))
  done
  sleep 1  # candump writes out what it still holds
  busy=$(($(guest_busy_ticks) - busy_start - ($(cpu_ticks $device) - device_start)))
  kill $dump $daemon
  wait $dump $daemon 2>/dev/null
  exec 3>&-
  wait $device
  received=$(wc -l </tmp/slcan-dump.log)
  sed -n 's/^played/emulator: played/p' /tmp/emulator.out
  awk -v received="$received" -v ticks="$busy" -v hz=$clock_ticks 'BEGIN {
    per_frame = received > 0 ? ticks / hz / received * 1e6 : 0
    printf "kernel slcan driver + candump -L: %d received; whole guest less the emulator: %.2f us CPU per frame\n",
      received, per_frame
  }'
  busy_start=$(guest_busy_ticks)
  "$build/slcan_receive_bench" "$slcan_seconds" --ours-only | tee /tmp/slcan-bench.out
  awk -v ticks="$(($(guest_busy_ticks) - busy_start))" -v hz=$clock_ticks '
    /our library:/ {
      received = $5
      emulator = $(NF - 2)
      per_frame = received > 0 ? (ticks / hz - emulator) / received * 1e6 : 0
      printf "our library: whole guest less the emulator: %.2f us CPU per frame\n", per_frame
    }' /tmp/slcan-bench.out
}

echo "SocketCAN receive benchmark on vcan0 ($(nproc) CPUs, emulated: compare the receivers, not the absolute figures)"
echo "net.core.rmem_max $(cat /proc/sys/net/core/rmem_max), rmem_default $(cat /proc/sys/net/core/rmem_default); clock source $(cat /sys/devices/system/clocksource/clocksource0/current_clocksource)"
for user in root nobody; do
  round "flood, quiet guest" $user "$flood_frames" -g 0
  hogs_start
  round "flood, two busy loops running" $user "$flood_frames" -g 0
  hogs_stop
done
hogs_start
round "paced full 1 Mbit/s bus, two busy loops running" nobody "$paced_frames" -g 1 -c $paced_burst
hogs_stop
slcan_rounds || echo "the slcan rounds stopped early"
echo "result: benchmark done"
