#!/usr/bin/env bash
# Builds tests/consumer (find_package(QDM2600_BEX_CAN), target QDM2600_BEX_CAN::QDM2600_BEX_CAN)
# against an installed library and runs it: it must find the package under that prefix, compile
# with the prefix's own include folder spelled plainly, link, and load the prefix's library.
#   usage: cmake_consumer_test.sh PREFIX              (an install tree, e.g. an unpacked -dev package's usr/)
#          cmake_consumer_test.sh --install BUILD_DIR (first `cmake --install` of the library and its
#                                                     -dev files into a fresh prefix)
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/consumer" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL  $*"; exit 1; }

if [ "${1:-}" = --install ]; then
  prefix=$work/prefix
  for component in library development; do
    cmake --install "$2" --prefix "$prefix" --component $component >/dev/null || fail "cmake --install of $component into $prefix"
  done
  prefix=$(realpath -e "$prefix")
else
  prefix=$(realpath -e "$1") || fail "no prefix $1"
fi

build=$work/build
cmake -S "$source_dir" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "configure with find_package(QDM2600_BEX_CAN) under $prefix"; }
found=$(sed -n 's/^QDM2600_BEX_CAN_DIR:PATH=//p' "$build/CMakeCache.txt")
case $found in
  "$prefix"/*) echo "ok    find_package found $found" ;;
  *) fail "find_package found '$found', not the package under $prefix" ;;
esac
cmake --build "$build" >"$work/log" 2>&1 || { cat "$work/log"; fail "build of the consumer"; }
echo "ok    the consumer builds, C11, no warnings"
include=$(grep -o -e '-isystem [^ ]*' -e '-I[^ ]*' "$build/compile_commands.json" | head -n 1 | sed 's/^-isystem //; s/^-I//')
# Under /usr the include folder is the compiler's own and CMake names none.
if [ "$prefix" = /usr ]; then
  [ -z "$include" ] || fail "an include folder under /usr: $include"
else
  [ "$include" = "$prefix/include" ] || fail "include folder '$include', not $prefix/include"
fi
echo "ok    the include folder: ${include:-none, the compiler default}"
got=$(env -u LD_LIBRARY_PATH "$build/version" 2>&1) || fail "the consumer ran: $got"
[ "$got" = 1.3 ] || fail "the consumer got version '$got', not 1.3"
loaded=$(env -u LD_LIBRARY_PATH ldd "$build/version" | sed -n 's/^\s*libQDM2600_BEX_CAN\.so\.1 => \(\S*\).*/\1/p')
case $(realpath -e "$loaded") in
  "$prefix"/*) echo "ok    it runs on the prefix's library $loaded, version 1.3" ;;
  *) fail "it loaded '$loaded', not the library under $prefix" ;;
esac
