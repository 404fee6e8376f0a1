#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows build and its tests need: the mingw-w64 cross compilers
# (the -posix ones: the -win32 ones lack std::mutex), Wine and what it needs to draw on Xvfb,
# xdpyinfo (to see that Xvfb answers), zip.
set -euo pipefail
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
  wine wine64 fonts-wine
  libxrender1 libxrandr2 libxi6 libxcursor1 libxcomposite1 libxinerama1 libxfixes3 libxxf86vm1
  xvfb xauth x11-utils imagemagick
  cmake make zip unzip
)
exec bash "$(dirname "$0")/install-deps.sh" "${packages[@]}"
