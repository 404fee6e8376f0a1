#!/bin/dash
# First process of the test VM. Mounts the basics, loads the CAN modules, creates vcan0 and vcan1,
# brings the emulated controllers can0 and can1 up at 250 kbit/s, runs the script named on the
# kernel command line (vm.run=..., default the guest suite) and hands its exit status to qemu
# through the isa-debug-exit port: it writes status + 1, so qemu exits with 2 * (status + 1) + 1,
# never 1, which is qemu's own failure.
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
# busybox's commands where no real program (ip, dash, can-utils) is already in place.
/bin/busybox --install -s /bin
export HOME=/root TMPDIR=/tmp
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Ptys for the serial-line tests' device emulator.
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts
# Nothing is mounted on /tmp or /run: the root file system is already in memory and writable, and a
# mount there would hide our programs when the build lies under it (they keep their build paths).
mkdir -m 700 -p /run/user/0
export XDG_RUNTIME_DIR=/run/user/0
echo
echo "guest: kernel $(uname -r) up after $(cut -d ' ' -f 1 /proc/uptime) s"

leave() {
  # qemu ends at once on the port write: give the serial console time to send the last lines.
  sleep 1
  # isa-debug-exit at port 0xf4 (see run.sh).
  printf "\\$(printf '%03o' $(($1 + 1)))" | dd of=/dev/port bs=1 seek=244 count=1 2>/dev/null
  # Only reached when the port is missing: the kernel reboots, which -no-reboot turns into an exit.
  echo "guest: isa-debug-exit not present" >&2
  reboot -f
}

setup_failed() {
  echo "guest: set-up failed: $*"
  leave 125
}

for module in $(cat /etc/vm-modules); do
  insmod "/lib/modules/$module" || setup_failed "insmod $module"
done
ip link set lo up
for vcan in vcan0 vcan1; do
  ip link add "$vcan" type vcan && ip link set "$vcan" up || setup_failed "creating $vcan"
done
for can in can0 can1; do
  ip link set "$can" type can bitrate 250000 && ip link set "$can" up || setup_failed "bringing $can up"
done

run=/vm/guest-suite.sh
for word in $(cat /proc/cmdline); do
  case $word in vm.run=*) run=/vm/${word#vm.run=} ;; esac
done
export VM_BUILD_DIR="$(cat /etc/vm-build-dir)"
cd /tmp
dash "$run"
status=$?
[ $status -lt 254 ] || status=254
leave $status
