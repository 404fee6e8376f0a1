#!/usr/bin/env bash
# Boots the SocketCAN test VM: Debian's kernel under qemu (TCG, no KVM needed) with vcan0, vcan1
# and two emulated SJA1000 controllers (can0, can1) on one emulated bus, and runs the guest suite
# (tests/vm/guest-suite.sh) or, with --bench, the receive benchmark (bench/vm/guest-bench.sh).
# Prints the guest's output and a closing summary line; exits non-zero when the guest's run failed.
# Usage: scripts/vm/run.sh [--bench] [BUILD_DIR]    (BUILD_DIR default build/default)
# Environment: VM_TIMEOUT (s, default 900) ends a hung guest.
set -uo pipefail
cd "$(dirname "$0")/../.."
script=guest-suite.sh
what="SocketCAN VM suite"
if [ "${1:-}" = --bench ]; then
  script=guest-bench.sh
  what="SocketCAN VM benchmark"
  shift
fi
build=${1:-build/default}
vm=build/vm
timeout=${VM_TIMEOUT:-900}
mkdir -p "$vm"

command -v qemu-system-x86_64 >/dev/null || { echo "$what: FAILED (no qemu-system-x86_64: make deps)"; exit 1; }

# The suite must not pass having run less than this build holds: the SocketCAN tests of each
# program built here, on each pair of interfaces, as listed here with the pair named
# (tests/vm/socketcan-tests.conf).
expected=0
if [ "$script" = guest-suite.sh ]; then
  . tests/vm/socketcan-tests.conf
  for pair in $socketcan_pairs; do
    for program in $socketcan_programs; do
      [ -x "$build/$program" ] || continue
      count=$(QDM2600_BEX_CAN_TEST_SOCKETCAN=$pair QT_QPA_PLATFORM=offscreen \
                "$build/$program" --gtest_list_tests --gtest_filter="$socketcan_filter" | grep -c '^  ')
      expected=$((expected + count))
    done
  done
  [ "$expected" -gt 0 ] || { echo "$what: FAILED (no SocketCAN tests in $build)"; exit 1; }
  echo "$what: $expected SocketCAN tests expected to run ($socketcan_filter of $socketcan_programs on $socketcan_pairs)"
fi
started=$(date +%s)
scripts/vm/fetch-kernel.sh "$vm/kernel" || { echo "$what: FAILED (no kernel)"; exit 1; }
scripts/vm/make-initramfs.sh "$vm/kernel" "$build" "$vm/initramfs.cpio" ||
  { echo "$what: FAILED (initramfs not built)"; exit 1; }

# isa-debug-exit at port 0xf4: the guest's init writes its status there (see guest-init.sh).
# no_timer_check: on a busy host the emulated CPU can miss the kernel's IO-APIC timer check at
# boot, which then panics ("IO-APIC + timer doesn't work!").
# timeout runs in a process group of its own, so a signal to ours misses it: each of timeout and
# qemu gets SIGKILL when its parent dies, and so they end with this script, even a killed one.
log=$vm/${script%.sh}.log
setpriv --pdeathsig KILL timeout -k 10 "$timeout" setpriv --pdeathsig KILL qemu-system-x86_64 -accel tcg -M pc -cpu max -smp 2 -m 2048 \
  -nographic -vga none -no-reboot -nic none \
  -kernel "$vm/kernel/vmlinux" -initrd "$vm/initramfs.cpio" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 no_timer_check vm.run=$script" \
  -device isa-debug-exit,iobase=0xf4,iosize=0x01 \
  -object can-bus,id=cb0 -device kvaser_pci,canbus=cb0 -device kvaser_pci,canbus=cb0 \
  </dev/null | sed -u -E 's/\r$//; s/\x1b(\[[0-9;?]*[A-Za-z]|c)//g' | tee "$log"
qemu_status=${PIPESTATUS[0]}
took=$(($(date +%s) - started))
[ -z "$(tail -c 1 "$log")" ] || echo

counts=$(sed -n 's/^result: //p' "$log" | tail -n 1)
if [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
  echo "$what: FAILED (no result after ${timeout} s; guest stopped) in ${took} s"
  exit 1
elif [ $((qemu_status % 2)) -eq 0 ] || [ "$qemu_status" -lt 3 ]; then
  echo "$what: FAILED (qemu failed or the guest ended without a result, qemu exit $qemu_status) in ${took} s"
  exit 1
fi
# The guest wrote its status + 1 to isa-debug-exit; qemu exits with that value * 2 + 1.
guest_status=$(((qemu_status - 1) / 2 - 1))
socketcan_ran=$(sed -n 's/^socketcan: .*: \([0-9]*\) ran, [0-9]* skipped$/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
socketcan_skipped=$(sed -n 's/^socketcan: .*: [0-9]* ran, \([0-9]*\) skipped$/\1/p' "$log" | awk '{ n += $1 } END { print n + 0 }')
socketcan="SocketCAN tests: $socketcan_ran of $expected ran, $socketcan_skipped of them skipped themselves"
if [ "$guest_status" -eq 0 ] && [ "$socketcan_ran" -lt "$expected" ]; then
  echo "$what: FAILED ($counts; $socketcan) in ${took} s"
  exit 1
elif [ "$guest_status" -eq 0 ] && [ -n "$counts" ]; then
  [ "$expected" -eq 0 ] || counts="$counts; $socketcan"
  echo "$what: PASSED${counts:+ ($counts)} in ${took} s"
else
  echo "$what: FAILED${counts:+ ($counts)}, guest exit $guest_status, in ${took} s"
  exit 1
fi
