#!/usr/bin/env bash
# Gets Debian's current amd64 kernel package once into DIR and leaves there, for the test VM:
#   DIR/vmlinux        the uncompressed kernel (qemu boots an ELF kernel directly)
#   DIR/modules/       the package's lib/modules/<version>/
#   DIR/version        the kernel's version string
# Usage: fetch-kernel.sh DIR. Does nothing once DIR has a kernel (remove DIR for a newer one).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
mkdir -p "$dir"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The versioned package behind the linux-image-amd64 meta package, e.g. linux-image-6.1.0-58-amd64.
current_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9].*-amd64$/ { print $2; exit }'
}

[ -s "$dir/vmlinux" ] && [ -s "$dir/version" ] && [ -d "$dir/modules" ] && exit 0

package=$(current_package)
if [ -z "$package" ]; then
  $sudo apt-get update -qq
  package=$(current_package)
fi
if [ -z "$package" ]; then
  echo "fetch-kernel: apt knows no linux-image-amd64 package" >&2
  exit 1
fi

echo "Fetching $package for the test VM ..."
work=$(mktemp -d "$dir/fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
# apt's download sandbox user cannot write into our build tree; the download happens as us instead.
(cd "$work" && apt-get download -q -o APT::Sandbox::User="$(id -un)" "$package" >/dev/null)
dpkg -x "$work"/"$package"_*.deb "$work/root"
modules=$(find "$work/root" -maxdepth 4 -type d -path '*/lib/modules/*' -name '*-amd64' | head -n 1)
vmlinuz=$(find "$work/root/boot" -name 'vmlinuz-*' | head -n 1)
[ -n "$modules" ] && [ -n "$vmlinuz" ] || { echo "fetch-kernel: $package has no kernel or modules" >&2; exit 1; }
"$here/extract-vmlinux.sh" "$vmlinuz" "$work/vmlinux"
rm -rf "$dir/modules"
mv "$modules" "$dir/modules"
basename "$modules" >"$dir/version"
echo "$package" >"$dir/package"
mv "$work/vmlinux" "$dir/vmlinux"
