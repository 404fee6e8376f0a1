#!/usr/bin/env bash
# Makes the Debian packages as a packager builds them, into <build dir>/package/: the library, its
# Qt transport module, its -dev package and the utility (cmake/Packaging.cmake). They are built in
# a tree of their own, <build dir>/packaging, configured as Debian's CMake builds are: prefix /usr,
# Debian's build flags with every hardening feature (dpkg-buildflags: fortify, stack protector,
# PIE, relro, bind-now), and no tests or benchmarks (BUILD_TESTING=OFF).
#   usage: package.sh [build dir, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
tree=$build/packaging
mkdir -p "$build/package"
output=$(realpath "$build/package")

# From the source root, so that -ffile-prefix-map maps it to "." and the packages name no build path.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
# CMake reads no CPPFLAGS: they go with the compile flags, as Debian's CMake build does.
cmake -S . -B "$tree" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DQDM2600_WERROR=ON \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(flags LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$tree" --parallel "$(nproc)" -- --no-print-directory
cd "$tree"
rm -f "$output"/*.deb
cpack -G DEB --config CPackConfig.cmake -B "$output"
rm -rf "$output/_CPack_Packages"

# CPack gives a package with a library in /usr/lib a postinst and postrm that only call ldconfig;
# the library package's ldconfig trigger does that job, so they are taken out again.
for deb in "$output"/*.deb; do
  unpacked=$(mktemp -d)
  dpkg-deb -R "$deb" "$unpacked"
  if [ -f "$unpacked/DEBIAN/postinst" ] || [ -f "$unpacked/DEBIAN/postrm" ]; then
    for script in "$unpacked"/DEBIAN/{postinst,postrm}; do
      [ -f "$script" ] || continue
      if grep -vqE '^(#!/bin/sh|set -e|if \[ "\$1" = "(configure|remove)" \]; then|[[:space:]]*ldconfig|fi|)$' "$script"; then
        echo "package.sh: $deb: ${script##*/} does more than call ldconfig" >&2
        rm -rf "$unpacked"
        exit 1
      fi
      rm -f "$script"
    done
    dpkg-deb --root-owner-group -Zxz --build "$unpacked" "$deb" >/dev/null
  fi
  rm -rf "$unpacked"
done
ls "$output"/*.deb
