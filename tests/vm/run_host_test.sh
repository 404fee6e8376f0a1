#!/usr/bin/env bash
# scripts/vm/run.sh on the host's side, with stand-ins for the guest: a copy of run.sh in a scratch
# tree whose kernel fetch and initramfs steps do nothing, whose qemu-system-x86_64 plays a guest
# (prints a log and exits as qemu does on the guest's status) and whose build holds a stand-in
# adapterlib_tests that lists 3 SocketCAN tests. Checks that
# - the stage fails when the guest passes having run fewer SocketCAN tests than the host expects
#   (2 pairs x 3), and passes with all of them;
# - killed outright (SIGKILL) while its guest runs, run.sh takes timeout and qemu with it.
#   usage: run_host_test.sh <path of scripts/vm/run.sh> <path of tests/vm/socketcan-tests.conf>
set -uo pipefail
run_script=$(realpath "$1")
conf=$(realpath "$2")
tree=$(mktemp -d)
runner=""
trap '[ -n "$runner" ] && kill -KILL "$runner" 2>/dev/null; rm -rf -- "$tree"' EXIT
mkdir -p "$tree/scripts/vm" "$tree/tests/vm" "$tree/bin" "$tree/build/default"
cp "$run_script" "$tree/scripts/vm/run.sh"
cp "$conf" "$tree/tests/vm/socketcan-tests.conf"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/vm/fetch-kernel.sh"
printf '#!/bin/sh\n: >"$3"\n' >"$tree/scripts/vm/make-initramfs.sh"
printf '#!/bin/sh\nprintf "Suite.\\n  A\\n  B\\n  C\\n"\n' >"$tree/build/default/adapterlib_tests"
# The guest: GUEST_LOG is what it prints; with GUEST_WAIT it writes its pids and waits instead.
cat >"$tree/bin/qemu-system-x86_64" <<STANDIN
#!/bin/sh
if [ -n "\${GUEST_WAIT:-}" ]; then
  echo "\$\$ \$PPID" >"$tree/qemu.pids"
  exec sleep 600
fi
printf '%b' "\$GUEST_LOG"
exit 3  # the guest's status 0, as isa-debug-exit makes qemu exit
STANDIN
chmod +x "$tree"/scripts/vm/*.sh "$tree/bin/qemu-system-x86_64" "$tree/build/default/adapterlib_tests"

status=0
result() { # what, then whether it held
  if [ "$2" = 0 ]; then echo "ok    $1"; else echo "FAIL  $1"; status=1; fi
}

ran() { # the guest's lines for N tests run on each pair
  echo "socketcan: adapterlib_tests on vcan0,vcan1: $1 ran, 0 skipped\nsocketcan: adapterlib_tests on can0,can1: $1 ran, 0 skipped\nresult: 6 passed, 0 failed, 0 skipped\n"
}
# Tests run on each pair, whether the stage passes, and what that is.
for case in "3 pass all 6 SocketCAN tests ran" "2 fail 4 of the 6 expected ran" "0 fail none ran"; do
  set -- $case
  out=$(GUEST_LOG=$(ran "$1") PATH=$tree/bin:$PATH bash "$tree/scripts/vm/run.sh" 2>&1)
  got=$?
  if [ "$2" = pass ]; then
    held=$([ "$got" -eq 0 ] && grep -q "PASSED.*SocketCAN tests: 6 of 6 ran" <<<"$out"; echo $?)
  else
    held=$([ "$got" -ne 0 ] && grep -q "FAILED.*SocketCAN tests: $(($1 * 2)) of 6 ran" <<<"$out"; echo $?)
  fi
  shift 2
  result "$*: $(tail -n 1 <<<"$out")" "$held"
done

GUEST_WAIT=1 PATH=$tree/bin:$PATH setsid bash "$tree/scripts/vm/run.sh" >"$tree/out" 2>&1 &
runner=$!
for _ in $(seq 300); do [ -s "$tree/qemu.pids" ] && break; sleep 0.1; done
if ! [ -s "$tree/qemu.pids" ]; then
  echo "FAIL  the stand-in qemu did not start:"; cat "$tree/out"; exit 1
fi
read -r qemu timeout_pid <"$tree/qemu.pids"
kill -KILL "$runner"
wait "$runner" 2>/dev/null
runner=""
# Only a guard against waiting for ever: the death signal comes at once.
for _ in $(seq 100); do
  kill -0 "$qemu" 2>/dev/null || kill -0 "$timeout_pid" 2>/dev/null || break
  sleep 0.1
done
for pair in "timeout $timeout_pid" "qemu $qemu"; do
  set -- $pair
  result "$1 ends with the killed run.sh" "$(kill -0 "$2" 2>/dev/null; [ $? -ne 0 ]; echo $?)"
done
kill -KILL "$timeout_pid" "$qemu" 2>/dev/null
exit $status
