#!/usr/bin/env bash
# Builds what the packages hold (not the tests or benchmarks) and makes the Debian packages with
# CPack, into <build dir>/package/: the library, its -dev package and the utility
# (cmake/Packaging.cmake).   usage: package.sh [build dir, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
cmake --build "$build" --target QDM2600_BEX_CAN_Utility QDM2600_BEX_CAN QDM2600_BEX_CAN_qt manpage package_changelog \
  -- --no-print-directory
cd "$build"
rm -f package/*.deb
cpack -G DEB --config CPackConfig.cmake

# CPack gives a package with a library in /usr/lib a postinst and postrm that only call ldconfig;
# the library package's ldconfig trigger does that job, so they are taken out again.
for deb in package/*.deb; do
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
ls package/*.deb
