#!/usr/bin/env bash
# Writes the uncompressed ELF kernel inside a compressed x86 boot image (bzImage) to OUT.
# Usage: extract-vmlinux.sh VMLINUZ OUT
# The boot image carries the kernel as one compressed stream after its decompressor stub: try
# every place where a stream's magic bytes occur until one decompresses to an ELF file.
set -euo pipefail
image=$1
out=$2
tmp=$(mktemp "$out.XXXXXX")
trap 'rm -f "$tmp"' EXIT

is_elf() { [ "$(head -c 4 "$1" | od -An -tx1 | tr -d ' \n')" = 7f454c46 ]; }

# magic bytes (as grep -P pattern) and the decompressor that reads from that offset on
try_format() {
  local magic=$1; shift
  local offset
  for offset in $(LC_ALL=C grep -obUaP "$magic" "$image" | cut -d: -f1); do
    # Trailing bytes after the stream make the decompressor complain; what it wrote is checked instead.
    tail -c +"$((offset + 1))" "$image" | "$@" >"$tmp" 2>/dev/null || true
    if is_elf "$tmp"; then
      mv "$tmp" "$out"
      return 0
    fi
  done
  return 1
}

if is_elf "$image"; then
  cp "$image" "$out"
  exit 0
fi
try_format '\xfd\x37\x7a\x58\x5a\x00' xz -dc && exit 0
try_format '\x1f\x8b\x08' gzip -dc && exit 0
try_format '\x28\xb5\x2f\xfd' zstd -dc && exit 0
echo "extract-vmlinux: no ELF kernel found inside $image" >&2
exit 1
