#!/usr/bin/env bash
# Runs every benchmark once with its default length and prints the figures (about 22 minutes; as
# root about 55, the window's benchmarks three times; and 4 more for the Win32 window under Wine
# when the mingw-w64 compilers and Wine are there).
# They never fail on a figure; the receive benchmark runs offscreen and, when Xvfb is there, on X.
#
# Each native benchmark runs as the account that runs this script. Run as root, it runs first as
# nobody too, as an ordinary account gets it (twice as long): real-time priority and nice limits
# 0, no capabilities, nothing on the machine changed for it. The programs then run from a copy in
# a folder of their own that nobody can read, as the build tree may lie where nobody cannot. Where
# RealtimeKit is installed, the window's benchmarks run as nobody once more, beside it on a D-Bus
# of their own (scripts/realtimekit-bus.sh), as an ordinary account in a desktop session gets them.
set -euo pipefail
build=build/default
export QT_QPA_PLATFORM=offscreen

as_nobody() {
  prlimit --rtprio=0 --nice=0 \
    setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all --bounding-set=-all -- \
    env HOME="$home" XDG_RUNTIME_DIR="$home" "$@"
}
as_self() { "$@"; }
# nobody in a desktop session, where RealtimeKit grants real-time threads (scripts/realtimekit-bus.sh).
as_nobody_realtimekit() { bash scripts/realtimekit-bus.sh as_nobody "$@"; }
account_name() {
  case $1 in
    self) id -un ;;
    nobody_realtimekit) echo "nobody beside RealtimeKit" ;;
    *) echo "$1" ;;
  esac
}

accounts=(self)
programs=$build
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && command -v prlimit >/dev/null; then
  accounts=(nobody self)
  programs=$(mktemp -d)
  home=$(mktemp -d)
  trap 'rm -rf "$programs" "$home"' EXIT
  chmod 755 "$programs"
  chown nobody "$home"
  cp "$build"/*_bench "$build"/slcan_emulator "$build"/*.so* "$programs"/
  export LD_LIBRARY_PATH="$programs"
  if ! as_nobody test -x "$programs/periodic_send_bench"; then
    echo "nobody cannot run the copy in $programs: the figures are the running account's only" >&2
    accounts=(self)
  fi
fi
# The window's benchmarks also as nobody beside RealtimeKit, where it is installed.
window_accounts=("${accounts[@]}")
if [ "${accounts[0]}" = nobody ] && [ -x /usr/libexec/rtkit-daemon ] && command -v dbus-daemon >/dev/null; then
  export -f as_nobody
  export home
  window_accounts=(nobody nobody_realtimekit self)
fi

# Runs "$@" (a program in the benchmarks' folder, then its arguments) once per account; with
# --window, once per account of the window's benchmarks.
each_account() {
  local list=("${accounts[@]}")
  if [ "$1" = --window ]; then
    list=("${window_accounts[@]}")
    shift
  fi
  local program=$programs/$1
  shift
  for account in "${list[@]}"; do
    echo
    echo "== as $(account_name "$account"), $(nproc) CPU(s) usable"
    "as_$account" "$program" "$@" || true
  done
}

each_account adapter_receive_bench
# The window's benchmarks run quiet, then with two CPU hogs beside them (a busy machine).
for hogs in 0 2; do
  each_account --window periodic_send_bench --hogs "$hogs"
  each_account --window receive_bench --hogs "$hogs"
  each_account qt_virtualcan_bench --hogs "$hogs"
  each_account slcan_receive_bench --hogs "$hogs"
done
if command -v Xvfb >/dev/null; then
  cp scripts/on-virtual-display.sh scripts/start-xvfb.sh "$programs"/ 2>/dev/null || true
  for account in "${accounts[@]}"; do
    echo
    echo "== on X, as $(account_name "$account")"
    "as_$account" env QT_QPA_PLATFORM=xcb bash "$programs/on-virtual-display.sh" "$programs/receive_bench" || true
  done
fi
# Wine's session belongs to the running account: the Win32 window's figures are its only.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  bash scripts/windows/bench.sh || true
fi
