#!/usr/bin/env bash
# `make windows`: the Windows build's program and DLL, stripped, with README-Windows.txt in
# build/windows/QDM2600_BEX_CAN_Utility-<version>-win64.zip.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/install-windows-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target QDM2600_BEX_CAN_Utility QDM2600_BEX_CAN -- --no-print-directory
build=build/windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $build/CMakeCache.txt)
name=QDM2600_BEX_CAN_Utility-$version-win64
staging=$build/package/$name
rm -rf "$build/package" && mkdir -p "$staging"
for file in QDM2600_BEX_CAN_Utility.exe QDM2600_BEX_CAN.dll; do
  x86_64-w64-mingw32-strip -o "$staging/$file" "$build/$file"
done
sed 's/$/\r/' scripts/windows/README-Windows.txt >"$staging/README-Windows.txt"
rm -f "$build/$name.zip"
(cd "$build/package" && zip -qr "../$name.zip" "$name")
echo "$build/$name.zip"
