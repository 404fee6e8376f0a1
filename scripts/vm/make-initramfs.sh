#!/usr/bin/env bash
# Builds the test VM's initramfs (an uncompressed cpio "newc" archive) from the host's own files:
# busybox-static for the basic commands, dash for the scripts, iproute2's ip (busybox's cannot
# create vcan interfaces or set a bit rate), util-linux's setpriv (busybox's cannot change the
# user), can-utils (with slcanpty, which bridges a pty to an interface for the slcan interop test),
# the CAN kernel modules, our build's programs and every library ldd lists for them, Qt's offscreen
# platform plugin and one font.
# Usage: make-initramfs.sh KERNEL_DIR BUILD_DIR OUT
#   KERNEL_DIR as left by fetch-kernel.sh; BUILD_DIR a CMake build of this project (its programs
#   keep their absolute paths inside the guest, so paths compiled into them still hold).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
kernel=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
out=$3
case $build/ in
  /proc/*|/sys/*|/dev/*) echo "make-initramfs: the guest mounts over $build; build elsewhere" >&2; exit 1 ;;
esac

# Modules the VM loads, in this order after their dependencies.
modules=(can can-raw can-dev vcan sja1000 kvaser_pci slcan)
# Host programs the guest needs besides busybox's.
programs=(dash ip setpriv cansend candump cangen canbusload cansequence slcanpty slcand)
# Our build's programs that go in when they exist.
build_files=(adapterlib_tests utility_tests QDM2600_BEX_CAN_Utility socketcan_receive_bench slcan_receive_bench
             slcan_emulator)

root=$(mktemp -d "${out}.root.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,proc,sys,dev,tmp,run,etc,root,lib/modules}
chmod 1777 "$root/tmp"

# Copies FILE to the same path under the root, dereferencing links; STRIP=1 drops debug info.
copy_file() {
  local file=$1 dest="$root$1"
  [ -e "$dest" ] && return 0
  mkdir -p "$(dirname "$dest")"
  if [ "${STRIP:-0}" = 1 ]; then
    strip --strip-debug -o "$dest" "$file"
  else
    cp -L "$file" "$dest"
  fi
}

# Copies an ELF file and every shared library ldd resolves for it (with the dynamic loader).
copy_with_libraries() {
  local file=$1 lib
  copy_file "$file"
  for lib in $(ldd "$file" 2>/dev/null | awk '/=> \// { print $3 } /^\t\// { print $1 }'); do
    copy_file "$lib"
  done
}

# busybox; the guest's init links its applets, leaving the real programs copied here in place.
busybox=$(command -v busybox)
case $(ldd "$busybox" 2>&1) in
  *"not a dynamic executable"*) ;;
  *) echo "make-initramfs: $busybox is not static (install busybox-static)" >&2; exit 1 ;;
esac
cp -L "$busybox" "$root/bin/busybox"

for program in "${programs[@]}"; do
  path=$(PATH=/usr/sbin:/sbin:$PATH command -v "$program") ||
    { echo "make-initramfs: $program not found on this machine" >&2; exit 1; }
  copy_with_libraries "$path"
  [ "$(dirname "$path")" = /bin ] || ln -sf "$path" "$root/bin/$program"
done
ln -sf dash "$root/bin/sh"

# Kernel modules: each one's dependencies are named in its .modinfo section ("depends=a,b").
module_list=$root/etc/vm-modules
declare -A module_done=()
module_path() { find "$kernel/modules/kernel" \( -name "$1.ko" -o -name "$1.ko.xz" \) | head -n 1; }
add_module() {
  local name=$1 path depends dep
  [ -n "${module_done[$name]:-}" ] && return 0
  module_done[$name]=1
  path=$(module_path "$name")
  [ -n "$path" ] || { echo "make-initramfs: kernel module $name not in $kernel/modules" >&2; exit 1; }
  case $path in
    *.xz) xz -dc "$path" >"$root/lib/modules/$name.ko" ;;
    *) cp "$path" "$root/lib/modules/$name.ko" ;;
  esac
  depends=$(tr '\0' '\n' <"$root/lib/modules/$name.ko" | sed -n 's/^depends=//p' | head -n 1)
  for dep in ${depends//,/ }; do
    add_module "$dep"
  done
  echo "$name.ko" >>"$module_list"
}
: >"$module_list"
for module in "${modules[@]}"; do
  add_module "$module"
done

# Our programs, under their build paths, without debug info; /etc/vm-built names them, so that the
# guest fails a step whose program the host built rather than skip it.
: >"$root/etc/vm-built"
for name in "${build_files[@]}"; do
  [ -x "$build/$name" ] || continue
  STRIP=1 copy_with_libraries "$build/$name"
  echo "$name" >>"$root/etc/vm-built"
done
[ -s "$root/etc/vm-built" ] || { echo "make-initramfs: none of ${build_files[*]} built in $build" >&2; exit 1; }

# Qt offscreen: the platform plugin (loaded at run time, so ldd of the programs misses it),
# fontconfig's configuration and one font family.
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
copy_with_libraries "$plugins/platforms/libqoffscreen.so"
# qt: values (the library's tests use virtualcan, the contract suite also socketcan): the library's
# Qt transport module and Qt's CAN bus plugins, all loaded at run time.
if [ -e "$build/libQDM2600_BEX_CAN_qt.so" ]; then
  STRIP=1 copy_with_libraries "$build/libQDM2600_BEX_CAN_qt.so"
  for plugin in "$plugins"/canbus/*.so; do
    copy_with_libraries "$plugin"
  done
fi
cp -rL /etc/fonts "$root/etc/fonts"
for font in /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf; do
  [ -e "$font" ] && copy_file "$font"
done

# A minimal user database: root, and nobody for running without privileges.
printf 'root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\nnogroup:x:65534:\n' >"$root/etc/group"

# The guest's first process and the scripts it can run.
install -m 755 "$here/guest-init.sh" "$root/init"
mkdir -p "$root/vm"
install -m 755 "$source/tests/vm/guest-suite.sh" "$root/vm/guest-suite.sh"
install -m 644 "$source/tests/vm/socketcan-tests.conf" "$root/vm/socketcan-tests.conf"
[ -e "$source/bench/vm/guest-bench.sh" ] && install -m 755 "$source/bench/vm/guest-bench.sh" "$root/vm/guest-bench.sh"
echo "$build" >"$root/etc/vm-build-dir"

mkdir -p "$(dirname "$out")"
(cd "$root" && find . -mindepth 1 | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) >"$out.tmp"
mv "$out.tmp" "$out"
