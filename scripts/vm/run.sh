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

started=$(date +%s)
scripts/vm/fetch-kernel.sh "$vm/kernel" || { echo "$what: FAILED (no kernel)"; exit 1; }
scripts/vm/make-initramfs.sh "$vm/kernel" "$build" "$vm/initramfs.cpio" ||
  { echo "$what: FAILED (initramfs not built)"; exit 1; }

# isa-debug-exit at port 0xf4: the guest's init writes its status there (see guest-init.sh).
log=$vm/${script%.sh}.log
timeout -k 10 "$timeout" qemu-system-x86_64 -accel tcg -M pc -cpu max -smp 2 -m 2048 \
  -nographic -vga none -no-reboot -nic none \
  -kernel "$vm/kernel/vmlinux" -initrd "$vm/initramfs.cpio" \
  -append "console=ttyS0 quiet loglevel=3 panic=-1 vm.run=$script" \
  -device isa-debug-exit,iobase=0xf4,iosize=0x01 \
  -object can-bus,id=cb0 -device kvaser_pci,canbus=cb0 -device kvaser_pci,canbus=cb0 \
  </dev/null | sed -u -E 's/\r$//; s/\x1b(\[[0-9;?]*[A-Za-z]|c)//g' | tee "$log"
qemu_status=${PIPESTATUS[0]}
took=$(($(date +%s) - started))

counts=$(sed -n 's/^result: //p' "$log" | tail -n 1)
if [ "$qemu_status" -eq 124 ] || [ "$qemu_status" -eq 137 ]; then
  echo "$what: FAILED (no result after ${timeout} s; guest stopped) in ${took} s"
  exit 1
elif [ $((qemu_status % 2)) -eq 0 ]; then
  echo "$what: FAILED (guest ended without a result, qemu exit $qemu_status) in ${took} s"
  exit 1
fi
guest_status=$(((qemu_status - 1) / 2))
if [ "$guest_status" -eq 0 ]; then
  echo "$what: PASSED${counts:+ ($counts)} in ${took} s"
else
  echo "$what: FAILED${counts:+ ($counts)}, guest exit $guest_status, in ${took} s"
  exit 1
fi
