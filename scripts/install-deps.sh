#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the run command need; quiet when all are there.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-qpa-plugins qt6-serialbus-dev libqt6serialbus6 libgl-dev fontconfig
  libqt6serialbus6-bin libdbus-1-dev dbus rtkit python3-dbus python3-gi
  libgtest-dev googletest
  xvfb xauth x11-apps x11-utils x11vnc imagemagick fonts-dejavu-core
  python3 openssl
  qemu-system-x86 busybox-static can-utils iproute2 dash xz-utils cpio
  clang-14 libclang-rt-14-dev
  dpkg-dev desktop-file-utils file lintian
  python3-can
)
# Package names as arguments are installed instead (scripts/install-windows-deps.sh).
[ $# -eq 0 ] || packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
# Another run installing at the same time holds apt's lock: wait for it rather than fail.
apt=($sudo apt-get -o DPkg::Lock::Timeout=600)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { "${apt[@]}" update -qq &&
       DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 30 "$log" >&2
  echo "step failed: installing packages: apt-get failed (its output above)" >&2
  exit 1
fi
