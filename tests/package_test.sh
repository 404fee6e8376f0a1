#!/usr/bin/env bash
# The Debian packages made by scripts/package.sh (library, -dev, utility), unpacked with dpkg-deb -x
# into one temporary folder: each file is in its package (library with its soname link and its Qt
# module in its private folder, header, pkg-config file and .so link, desktop entry, icons, man
# page), each package has its copyright file and changelog, the library an ldconfig trigger and no
# maintainer script, dpkg-shlibdeps filled the dependencies, the unpacked utility runs from there
# and prints its version, and a C program builds against the unpacked library through pkg-config
# and loads the Qt module from the private folder.
#   usage: package_test.sh <folder holding the .deb files>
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

version=1.0.0.1
library=$package_dir/libqdm2600-bex-can1_${version}_amd64.deb
development=$package_dir/libqdm2600-bex-can-dev_${version}_amd64.deb
utility=$package_dir/qdm2600-bex-can-utility_${version}_amd64.deb
debs=("$package_dir"/*.deb)
if [ "$(printf '%s\n' "${debs[@]}" | sort)" != "$(printf '%s\n' "$library" "$development" "$utility" | sort)" ]; then
  echo "FAIL  the library, -dev and utility packages, and no other, in $package_dir (found: ${debs[*]})"
  failed=1 failures=("three packages"); summary; exit 1
fi
root=$(mktemp -d)
trap 'rm -rf -- "$root"' EXIT
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$root"
done
usr=$root/usr
in_package() { # deb path
  local listing
  listing=$(dpkg-deb -c "$1") && grep -q " \./usr/$2\( -> .*\)\?$" <<<"$listing"
}

# --- control data ---
for deb in "${debs[@]}"; do
  name=$(dpkg-deb -f "$deb" Package)
  check "$name: version $version" test "$(dpkg-deb -f "$deb" Version)" = $version
  check "$name: a synopsis under 80 characters" test "$(dpkg-deb -f "$deb" Description | head -n 1 | wc -c)" -le 80
  check "$name: the maintainer as name <address>" grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+\.[a-z]+>$' <<<"$(dpkg-deb -f "$deb" Maintainer)"
  check "$name: its copyright file" in_package "$deb" "share/doc/$name/copyright"
  check "$name: its changelog" in_package "$deb" "share/doc/$name/changelog.gz"
  check "$name: no maintainer script calls ldconfig" \
    test -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'post(inst|rm)$')"
done
check "the changelog names version $version" \
  grep -q "^qdm2600-bex-can-utility ($version) " <(gzip -dc "$usr/share/doc/libqdm2600-bex-can1/changelog.gz")
check "the library package has an ldconfig trigger" \
  grep -qx 'activate-noawait ldconfig' <(dpkg-deb --info "$library" triggers)
check "the library package's shlibs file names it" \
  grep -qx 'libQDM2600_BEX_CAN 1 libqdm2600-bex-can1 (>= 1.0.0.1)' <(dpkg-deb --info "$library" shlibs)
depends=$(dpkg-deb -f "$utility" Depends)
check "the utility's dependencies come from dpkg-shlibdeps (libc6, Qt 6 widgets) and the library package: $depends" \
  eval 'grep -Eq "(^|, )libc6 \(>= [^)]+\)" <<<"$depends" && grep -q libqt6widgets6 <<<"$depends"'
check "the utility depends on the library package of its version: $depends" grep -q "libqdm2600-bex-can1 (= $version)" <<<"$depends"
check "the -dev package depends on the library package of its version" \
  grep -q "libqdm2600-bex-can1 (= $version)" <<<"$(dpkg-deb -f "$development" Depends)"

# --- files ---
check "the utility in bin/, in the utility package" in_package "$utility" bin/QDM2600_BEX_CAN_Utility
check "the utility in bin/" test -x "$usr/bin/QDM2600_BEX_CAN_Utility"
real=$usr/lib/libQDM2600_BEX_CAN.so.1.3
check "the library libQDM2600_BEX_CAN.so.1.3" test -f "$real" -a ! -L "$real"
check "its soname is libQDM2600_BEX_CAN.so.1" \
  grep -Eq 'SONAME +libQDM2600_BEX_CAN\.so\.1$' <(objdump -p "$real")
check "libQDM2600_BEX_CAN.so.1 -> libQDM2600_BEX_CAN.so.1.3" \
  test "$(readlink "$usr/lib/libQDM2600_BEX_CAN.so.1")" = libQDM2600_BEX_CAN.so.1.3
check "libQDM2600_BEX_CAN.so -> libQDM2600_BEX_CAN.so.1" \
  test "$(readlink "$usr/lib/libQDM2600_BEX_CAN.so")" = libQDM2600_BEX_CAN.so.1
check "the library and its soname link in the library package" \
  eval 'in_package "$library" lib/libQDM2600_BEX_CAN.so.1.3 && in_package "$library" lib/libQDM2600_BEX_CAN.so.1'
check "the Qt SerialBus transport module in the library's private folder, in the library package" \
  in_package "$library" lib/QDM2600_BEX_CAN/libQDM2600_BEX_CAN_qt.so
check "no module without a soname in the library folder" test ! -e "$usr/lib/libQDM2600_BEX_CAN_qt.so"
check "dpkg-shlibdeps saw the module's Qt SerialBus: $(dpkg-deb -f "$library" Depends)" \
  grep -q libqt6serialbus6 <<<"$(dpkg-deb -f "$library" Depends)"
check "the header, the pkg-config file and the .so link in the -dev package" \
  eval 'in_package "$development" include/QDM2600_BEX_CAN.h && in_package "$development" lib/pkgconfig/QDM2600_BEX_CAN.pc &&
        in_package "$development" lib/libQDM2600_BEX_CAN.so'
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
# The unpacked library finds its Qt module in its private folder: a plugin that does not exist is refused by
# the module (with the installed plugins listed), not for want of the module.
refusal=$(LD_LIBRARY_PATH=$usr/lib QDM2600_BEX_CAN_BUS=qt:nosuchplugin "$root/version" --connect 2>&1 >/dev/null)
check "the library loads its Qt module from its private folder: $refusal" grep -q 'plugin "nosuchplugin" is not installed' <<<"$refusal"

summary
