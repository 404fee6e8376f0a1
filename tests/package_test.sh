#!/usr/bin/env bash
# The Debian packages made by scripts/package.sh (library, its Qt module, -dev, utility), unpacked
# with dpkg-deb -x into one temporary folder: each file is in its package (library with its soname
# link, the Qt module in the library's private folder, header, pkg-config file, CMake package
# configuration and .so link, desktop entry, icons, man page), each package has its copyright file
# and changelog, the library an ldconfig trigger and no maintainer script, dpkg-shlibdeps filled the
# dependencies and only the Qt module's package needs Qt, the unpacked utility runs from there and
# prints its version. A C program builds against the unpacked library through pkg-config and through
# find_package; with the library alone unpacked, a qt: connect says in one line which package to
# install; with the module's package too, the library loads the module from its private folder.
# Given the build tree that made them, also that it was configured with -DBUILD_TESTING=OFF and so
# built no test, no benchmark and no GoogleTest.
#   usage: package_test.sh <folder holding the .deb files> [<the build tree that made them>]
set -uo pipefail
package_dir=$1
tree=${2:-}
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
qt_module_package=libqdm2600-bex-can1-qt
qt_module=$package_dir/${qt_module_package}_${version}_amd64.deb
development=$package_dir/libqdm2600-bex-can-dev_${version}_amd64.deb
utility=$package_dir/qdm2600-bex-can-utility_${version}_amd64.deb
debs=("$package_dir"/*.deb)
if [ "$(printf '%s\n' "${debs[@]}" | sort)" != "$(printf '%s\n' "$library" "$qt_module" "$development" "$utility" | sort)" ]; then
  echo "FAIL  the library, Qt module, -dev and utility packages, and no other, in $package_dir (found: ${debs[*]})"
  failed=1 failures=("four packages"); summary; exit 1
fi
root=$(mktemp -d) work=$(mktemp -d)
trap 'rm -rf -- "$root" "$work"' EXIT
usr=$root/usr
# The library's folder: Debian's multiarch one, as for every library installed under /usr.
lib=lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
in_package() { # deb path
  local listing
  listing=$(dpkg-deb -c "$1") && grep -q " \./usr/$2\( -> .*\)\?$" <<<"$listing"
}

# --- the build tree, configured as packagers do ---
if [ -n "$tree" ]; then
  check "the packages' tree was configured with BUILD_TESTING=OFF" grep -qx 'BUILD_TESTING:BOOL=OFF' "$tree/CMakeCache.txt"
  check "it looked for no GoogleTest" eval '! grep -qi gtest "$tree/CMakeCache.txt"'
  check "it registers no test" grep -qx 'Total Tests: 0' <(ctest --test-dir "$tree" -N)
  check "it compiles no test, benchmark or GoogleTest source" \
    eval '! grep -Eq "\"file\": \"[^\"]*/(tests|bench)/|gtest" "$tree/compile_commands.json"'
  check "it built only the utility, the library and its Qt module: $(cd "$tree" && find . -maxdepth 1 -type f -executable | sort | xargs)" \
    test "$(cd "$tree" && find . -maxdepth 1 -type f -executable | sort | xargs)" = \
         "./QDM2600_BEX_CAN_Utility ./libQDM2600_BEX_CAN.so.1.3 ./libQDM2600_BEX_CAN_qt.so"
fi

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
check "the library package has an ldconfig trigger" \
  grep -qx 'activate-noawait ldconfig' <(dpkg-deb --info "$library" triggers)
check "the library package's shlibs file names it" \
  grep -qx 'libQDM2600_BEX_CAN 1 libqdm2600-bex-can1 (>= 1.0.0.1)' <(dpkg-deb --info "$library" shlibs)
# A program on sim, socketcan or slcan needs no Qt: installing the library alone pulls none in.
library_depends=$(dpkg-deb -f "$library" Depends)
check "the library's dependencies come from dpkg-shlibdeps (libc6) and name no Qt: $library_depends" \
  eval 'grep -Eq "(^|, )libc6 \(>= [^)]+\)" <<<"$library_depends" && ! grep -qi qt <<<"$library_depends"'
# What apt installs with it: its dependencies and theirs, all the way down.
read -ra direct <<<"$(sed 's/([^)]*)//g; s/[,|]/ /g' <<<"$library_depends")"
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
            --no-enhances "${direct[@]}" | grep -v '^ ' | sort -u | xargs)
check "installing the library package alone pulls in no Qt package: $closure" \
  eval 'test -n "$closure" && ! grep -qi qt <<<"$closure"'
module_depends=$(dpkg-deb -f "$qt_module" Depends)
check "the Qt module's package depends on the library package of its version: $module_depends" \
  grep -q "libqdm2600-bex-can1 (= $version)" <<<"$module_depends"
check "dpkg-shlibdeps saw the module's Qt SerialBus: $module_depends" grep -q libqt6serialbus6 <<<"$module_depends"
depends=$(dpkg-deb -f "$utility" Depends)
check "the utility's dependencies come from dpkg-shlibdeps (libc6, Qt 6 widgets) and the library package: $depends" \
  eval 'grep -Eq "(^|, )libc6 \(>= [^)]+\)" <<<"$depends" && grep -q libqt6widgets6 <<<"$depends"'
check "the utility depends on the library package of its version: $depends" grep -q "libqdm2600-bex-can1 (= $version)" <<<"$depends"
check "the utility recommends the Qt module's package of its version" \
  test "$(dpkg-deb -f "$utility" Recommends)" = "$qt_module_package (= $version)"
check "the -dev package depends on the library package of its version" \
  grep -q "libqdm2600-bex-can1 (= $version)" <<<"$(dpkg-deb -f "$development" Depends)"

# --- the library and its -dev package alone ---
dpkg-deb -x "$library" "$root"
dpkg-deb -x "$development" "$root"
real=$usr/$lib/libQDM2600_BEX_CAN.so.1.3
check "the library $lib/libQDM2600_BEX_CAN.so.1.3" test -f "$real" -a ! -L "$real"
check "its soname is libQDM2600_BEX_CAN.so.1" \
  grep -Eq 'SONAME +libQDM2600_BEX_CAN\.so\.1$' <(objdump -p "$real")
check "libQDM2600_BEX_CAN.so.1 -> libQDM2600_BEX_CAN.so.1.3" \
  test "$(readlink "$usr/$lib/libQDM2600_BEX_CAN.so.1")" = libQDM2600_BEX_CAN.so.1.3
check "libQDM2600_BEX_CAN.so -> libQDM2600_BEX_CAN.so.1" \
  test "$(readlink "$usr/$lib/libQDM2600_BEX_CAN.so")" = libQDM2600_BEX_CAN.so.1
check "the library and its soname link in the library package" \
  eval 'in_package "$library" $lib/libQDM2600_BEX_CAN.so.1.3 && in_package "$library" $lib/libQDM2600_BEX_CAN.so.1'
check "the header, the pkg-config file, the CMake package configuration and the .so link in the -dev package" \
  eval 'in_package "$development" include/QDM2600_BEX_CAN.h && in_package "$development" $lib/pkgconfig/QDM2600_BEX_CAN.pc &&
        in_package "$development" $lib/cmake/QDM2600_BEX_CAN/QDM2600_BEX_CANConfig.cmake &&
        in_package "$development" $lib/libQDM2600_BEX_CAN.so'
check "the header include/QDM2600_BEX_CAN.h" test -f "$usr/include/QDM2600_BEX_CAN.h"

# The pkg-config file names the folders plainly, so pkg-config leaves the system's out of the flags.
pc_path=$usr/$lib/pkgconfig
variable() { PKG_CONFIG_PATH=$pc_path pkg-config --variable="$1" QDM2600_BEX_CAN; }
check "the pkg-config file's folders are /usr/include and /usr/$lib: $(variable includedir) $(variable libdir)" \
  test "$(variable includedir) $(variable libdir)" = "/usr/include /usr/$lib"
plain=$(PKG_CONFIG_PATH=$pc_path pkg-config --cflags --libs QDM2600_BEX_CAN)
plain=${plain% } # pkg-config ends its flags with a space
check "for the installed package pkg-config gives only the library's name: $plain" test "$plain" = -lQDM2600_BEX_CAN
# The unpacked copy, as a sysroot: the same flags under it.
flags=$(PKG_CONFIG_PATH=$pc_path PKG_CONFIG_SYSROOT_DIR=$root pkg-config --cflags --libs QDM2600_BEX_CAN)
flags=${flags% }
check "pkg-config gives flags for the unpacked copy: $flags" test "$flags" = "-I$usr/include -L$usr/$lib -lQDM2600_BEX_CAN"
program=$(dirname "$0")/consumer/version.c
# shellcheck disable=SC2086 # the flags are words
check "a C11 program compiles and links with them, no warnings" \
  gcc -std=c11 -Wall -Wextra -Wpedantic -Werror "$program" -o "$work/version" $flags
got=$(LD_LIBRARY_PATH=$usr/$lib "$work/version" 2>&1)
check "it gets the library's version 1.3 (got: $got)" test "$got" = 1.3
check "a C program builds with find_package(QDM2600_BEX_CAN) on the unpacked -dev package" \
  bash "$(dirname "$0")/cmake_consumer_test.sh" "$usr"
# Without the module's package a qt: connect is refused with one line that names it.
refusal=$(LD_LIBRARY_PATH=$usr/$lib QDM2600_BEX_CAN_BUS=qt:virtualcan "$work/version" --connect 2>&1 >/dev/null)
check "without the Qt module, qt: is refused in one line naming $qt_module_package: $refusal" \
  eval 'test "$(wc -l <<<"$refusal")" = 1 && grep -q "is not installed (install the package $qt_module_package)" <<<"$refusal"'

# --- with the Qt module's package and the utility ---
dpkg-deb -x "$qt_module" "$root"
dpkg-deb -x "$utility" "$root"
check "the Qt SerialBus transport module in the library's private folder, in its own package" \
  in_package "$qt_module" $lib/QDM2600_BEX_CAN/libQDM2600_BEX_CAN_qt.so
check "no module without a soname in the library folder" test ! -e "$usr/$lib/libQDM2600_BEX_CAN_qt.so"
# The unpacked library finds its Qt module in its private folder: a plugin that does not exist is refused by
# the module (with the installed plugins listed), not for want of the module.
refusal=$(LD_LIBRARY_PATH=$usr/$lib QDM2600_BEX_CAN_BUS=qt:nosuchplugin "$work/version" --connect 2>&1 >/dev/null)
check "the library loads its Qt module from its private folder: $refusal" grep -q 'plugin "nosuchplugin" is not installed' <<<"$refusal"
check "the changelog names version $version" \
  grep -q "^qdm2600-bex-can-utility ($version) " <(gzip -dc "$usr/share/doc/libqdm2600-bex-can1/changelog.gz")
check "the utility in bin/, in the utility package" in_package "$utility" bin/QDM2600_BEX_CAN_Utility
check "the utility in bin/" test -x "$usr/bin/QDM2600_BEX_CAN_Utility"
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
  test "$(realpath -e "$loaded")" = "$(realpath -e "$real")"

summary
