#!/bin/dash
# What the SocketCAN test VM runs (scripts/vm/run.sh boots it; scripts/vm/guest-init.sh has set up
# vcan0 and vcan1, and can0 and can1 at 250 kbit/s on one emulated bus). Each step is one line at
# the end of this file: a command that exits 0 to pass, 77 to be skipped (said why), else fails.
# A step on a program the host did not build is skipped; on one it built, a failure to run it
# fails. Each SocketCAN step prints "socketcan: <program> on <pair>: N ran, N skipped", which run.sh
# counts against the number it expects. The last line, "result: ...", is the summary run.sh repeats.
build=${VM_BUILD_DIR:?VM_BUILD_DIR names the build directory}
. /vm/socketcan-tests.conf
passed=0
failed=0
skipped=0
failures=""

step() {
  name=$1
  shift
  echo "=== $name"
  started=$(date +%s)
  "$@"
  result=$?
  took=$(($(date +%s) - started))
  case $result in
    0) passed=$((passed + 1)); echo "--- PASS: $name (${took} s)" ;;
    77) skipped=$((skipped + 1)); echo "--- SKIP: $name" ;;
    *) failed=$((failed + 1)); failures="$failures
  $name"; echo "--- FAIL: $name (exit $result, ${took} s)" ;;
  esac
}

# Waits until some CAN socket is bound to interface $1 (candump started in the background).
wait_bound() {
  tries=0
  until grep -qs " $1 " /proc/net/can/rcvlist_*; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "nothing bound to $1"; return 1; }
    sleep 0.05
  done
}

# Sends each frame (cansend syntax) on $1 and checks that candump on $2 shows exactly these frames.
sent_is_received() {
  from=$1
  to=$2
  shift 2
  log=/tmp/candump-$to.log
  timeout 10 candump -L -n $# "$to" >"$log" &
  dump=$!
  wait_bound "$to" || { kill $dump; return 1; }
  for frame in "$@"; do
    cansend "$from" "$frame" || { kill $dump; return 1; }
  done
  wait $dump
  got=$(cut -d ' ' -f 3 "$log" | tr '\n' ' ')
  want="$* "
  [ "$got" = "$want" ] && return 0
  echo "sent on $from:   $want"
  echo "candump on $to: $got"
  return 1
}

smoke_vcan() {
  sent_is_received vcan0 vcan0 123#DEADBEEF 1ABCDEF0#0102030405060708 7FF#R 000#
}

smoke_emulated_bus() {
  sent_is_received can0 can1 123#DEADBEEF 1ABCDEF0#0102030405060708 7FF#R &&
    ip -d link show can0 | grep -q 'bitrate 250000'
}

# gtest BINARY FILTER [VAR=VALUE...]: runs the tests of our build matching FILTER; skipped when the
# host did not build BINARY (/etc/vm-built lists what it did) or it has no such test. Leaves how
# many tests ran and how many of them skipped themselves in tests_ran and tests_skipped.
gtest() {
  local name binary filter list count status
  tests_ran=0 tests_skipped=0
  name=$1
  binary=$build/$1
  filter=$2
  shift 2
  if ! [ -e "$binary" ]; then
    grep -qx "$name" /etc/vm-built || { echo "$binary is not built"; return 77; }
    echo "$binary was built on the host but is missing in the guest"
    return 1
  fi
  list=$(env "$@" "$binary" --gtest_list_tests --gtest_filter="$filter") ||
    { echo "$binary does not run in the guest: $list"; return 1; }
  count=$(echo "$list" | grep -c '^  ')
  [ "$count" -gt 0 ] || { echo "no test matches $filter"; return 77; }
  env "$@" timeout 600 "$binary" --gtest_filter="$filter" --gtest_brief=1 >/tmp/gtest.out 2>&1
  status=$?
  cat /tmp/gtest.out
  tests_ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' /tmp/gtest.out)
  tests_skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:$/\1/p; s/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}\.$/\1/p' /tmp/gtest.out)
  tests_ran=${tests_ran:-0} tests_skipped=${tests_skipped:-0}
  return $status
}

# socketcan PROGRAM PAIR: the program's SocketCAN tests with CAN1,CAN2 on the interfaces of PAIR.
socketcan() {
  local status
  gtest "$1" "$socketcan_filter" QDM2600_BEX_CAN_TEST_SOCKETCAN="$2" QT_QPA_PLATFORM=offscreen
  status=$?
  echo "socketcan: $1 on $2: $tests_ran ran, $tests_skipped skipped"
  return $status
}

step "smoke: cansend on vcan0 seen by candump" smoke_vcan
step "smoke: can0 -> can1 on the emulated bus" smoke_emulated_bus
# The whole library suite runs here too, but for the tests whose peer is another program
# (canbusutil, the C test program, python-can), which the guest does not carry; they run in every
# host build.
step "adapterlib_tests, whole suite" gtest adapterlib_tests \
  '*:-QtVirtualCan.Canbusutil*:CProgramPeer.*:SlcanPythonCan.*'
for pair in $socketcan_pairs; do
  for program in $socketcan_programs; do
    step "$program $socketcan_filter on $pair" socketcan "$program" "$pair"
  done
done

[ -z "$failures" ] || echo "failed:$failures"
echo "result: $passed passed, $failed failed, $skipped skipped"
[ $failed -eq 0 ]
