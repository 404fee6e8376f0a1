#!/usr/bin/env bash
# Builds what the package holds (not the tests or benchmarks) and makes the Debian package with
# CPack, into <build dir>/package/.   usage: package.sh [build dir, default build/default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}
cmake --build "$build" --target QDM2600_BEX_CAN_Utility QDM2600_BEX_CAN manpage -- --no-print-directory
cd "$build"
rm -f package/*.deb
cpack -G DEB --config CPackConfig.cmake
