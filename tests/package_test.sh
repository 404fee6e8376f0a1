#!/usr/bin/env bash
# The Debian package made by scripts/package.sh, unpacked with dpkg-deb -x into a temporary folder:
# its files are there (library with soname links, header, pkg-config file, desktop entry, icons,
# man page), dpkg-shlibdeps filled its dependencies, the unpacked utility runs from there and
# prints its version, and a C program builds against the unpacked library through pkg-config.
#   usage: package_test.sh <folder holding the .deb>
set -uo pipefail
package_dir=$1
passed=0 failed=0 failures=()
check() { # what, then a command that succeeds when it holds
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then
    echo "ok    $what"; passed=$((passed + 1))
  else
    echo "FAIL  $what"; failed=$((failed + 1)); failures+=("$what")
  fi
}
summary() {
  local IFS=';'
  echo "package: $((passed + failed)) checks, $passed passed, $failed failed${failures[*]:+: ${failures[*]}}"
  [ "$failed" -eq 0 ]
}

debs=("$package_dir"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL  exactly one .deb in $package_dir (found: ${debs[*]})"
  failed=1 failures=("one .deb"); summary; exit 1
fi
deb=${debs[0]}
root=$(mktemp -d)
trap 'rm -rf -- "$root"' EXIT
dpkg-deb -x "$deb" "$root"
usr=$root/usr

# --- control data ---
depends=$(dpkg-deb -f "$deb" Depends)
check "dependencies come from dpkg-shlibdeps (libc6, Qt 6 widgets): $depends" \
  grep -Eq 'libc6 \(>= [^)]+\).*libqt6widgets6|libqt6widgets6.*libc6 \(>= ' <<<"$depends"
check "version 1.0.0.1" test "$(dpkg-deb -f "$deb" Version)" = 1.0.0.1

# --- files ---
check "the utility in bin/" test -x "$usr/bin/QDM2600_BEX_CAN_Utility"
real=$usr/lib/libQDM2600_BEX_CAN.so.1.3
check "the library libQDM2600_BEX_CAN.so.1.3" test -f "$real" -a ! -L "$real"
check "its soname is libQDM2600_BEX_CAN.so.1" \
  grep -Eq 'SONAME +libQDM2600_BEX_CAN\.so\.1$' <(objdump -p "$real")
check "libQDM2600_BEX_CAN.so.1 -> libQDM2600_BEX_CAN.so.1.3" \
  test "$(readlink "$usr/lib/libQDM2600_BEX_CAN.so.1")" = libQDM2600_BEX_CAN.so.1.3
check "libQDM2600_BEX_CAN.so -> libQDM2600_BEX_CAN.so.1" \
  test "$(readlink "$usr/lib/libQDM2600_BEX_CAN.so")" = libQDM2600_BEX_CAN.so.1
check "the Qt SerialBus transport module next to the library" test -f "$usr/lib/libQDM2600_BEX_CAN_qt.so"
check "dpkg-shlibdeps saw the module's Qt SerialBus: $depends" grep -q libqt6serialbus6 <<<"$depends"
check "the header include/QDM2600_BEX_CAN.h" test -f "$usr/include/QDM2600_BEX_CAN.h"
check "the pkg-config file lib/pkgconfig/QDM2600_BEX_CAN.pc" test -f "$usr/lib/pkgconfig/QDM2600_BEX_CAN.pc"
desktop=$usr/share/applications/QDM2600_BEX_CAN_Utility.desktop
check "the desktop entry" test -f "$desktop"
check "desktop-file-validate passes" desktop-file-validate "$desktop"
check "the entry starts the installed program" grep -qx 'Exec=QDM2600_BEX_CAN_Utility' "$desktop"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 24 32 48 64 128 256; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  check "the entry's icon at ${size}x${size}, that size" \
    grep -q "PNG image data, $size x $size" <(file -b "$png")
done
check "the man page" grep -q '^\.TH QDM2600_BEX_CAN_UTILITY 1' <(gzip -dc "$usr/share/man/man1/QDM2600_BEX_CAN_Utility.1.gz")
check "nothing but /usr" test "$(ls "$root")" = usr

# --- the unpacked utility runs from where it lies, without LD_LIBRARY_PATH ---
version=$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/QDM2600_BEX_CAN_Utility" --version 2>&1)
check "the unpacked utility prints its version: $version" test "$version" = "QDM2600_BEX_CAN_Utility 1.0.0.1"
loaded=$(env -u LD_LIBRARY_PATH ldd "$usr/bin/QDM2600_BEX_CAN_Utility" | sed -n 's/^\s*libQDM2600_BEX_CAN\.so\.1 => \(\S*\).*/\1/p')
check "it loads the unpacked library, not another copy: $loaded" \
  test "$(realpath -e "$loaded")" = "$(realpath -e "$usr/lib/libQDM2600_BEX_CAN.so.1.3")"

# --- a C program builds against the unpacked header and library through pkg-config ---
cat >"$root/version.c" <<'EOF'
#include <QDM2600_BEX_CAN.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    (void)argv;
    int major = 0, minor = 0;
    struct CAN_Message message = {0};
    (void)message;
    if (CAN_Get_DLL_Version(&major, &minor) != 1)
        return 1;
    printf("%d.%d\n", major, minor);
    if (argc > 1) /* --connect: CAN1 on whatever QDM2600_BEX_CAN_BUS names */
        return CAN_Connect(kChannelCan1) == 1 ? 0 : 2;
    return sizeof(CAN_Message) == 20 && kChannelCan1 == 4 ? 0 : 1;
}
EOF
flags=$(PKG_CONFIG_PATH=$usr/lib/pkgconfig pkg-config --cflags --libs QDM2600_BEX_CAN)
check "pkg-config gives flags for QDM2600_BEX_CAN: $flags" test -n "$flags"
# shellcheck disable=SC2086 # the flags are words
check "a C11 program compiles and links with them, no warnings" \
  gcc -std=c11 -Wall -Wextra -Wpedantic -Werror "$root/version.c" -o "$root/version" $flags
got=$(LD_LIBRARY_PATH=$usr/lib "$root/version" 2>&1)
check "it gets the library's version 1.3 (got: $got)" test "$got" = 1.3
# The unpacked library finds its Qt module beside it: a plugin that does not exist is refused by
# the module (with the installed plugins listed), not for want of the module.
refusal=$(LD_LIBRARY_PATH=$usr/lib QDM2600_BEX_CAN_BUS=qt:nosuchplugin "$root/version" --connect 2>&1 >/dev/null)
check "the library loads its Qt module from beside it: $refusal" grep -q 'plugin "nosuchplugin" is not installed' <<<"$refusal"

summary
