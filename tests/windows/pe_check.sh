#!/usr/bin/env bash
# Checks a Windows binary's import and export tables with the cross binutils' objdump.
#   pe_check.sh exports <dll> <def>   the DLL exports exactly the names the .def file lists
#   pe_check.sh imports <pe> [<def>]  it imports from Windows system DLLs only and, with a .def,
#                                     exactly the names the .def lists from the DLL it names
set -euo pipefail
mode=$1 binary=$2 def=${3:-}
objdump=x86_64-w64-mingw32-objdump
fail() { echo "FAIL: $binary: $*" >&2; exit 1; }

def_names() { awk '/^EXPORTS/ {on = 1; next} on && NF && $1 !~ /^;/ {print $1}' "$def" | sort; }
def_library() { awk '/^LIBRARY/ {print $2}' "$def"; }
# "dll<TAB>name" for every imported name.
imports() {
  "$objdump" -p "$binary" | awk '
    /^\tDLL Name:/ {dll = $3; next}
    /^The Export Tables|^The Function Table/ {dll = ""}
    dll != "" && /^\t[0-9a-f]+\t/ {print dll "\t" $NF}'
}

table=$("$objdump" -p "$binary") || fail "not readable by $objdump"
case $mode in
exports)
  got=$(printf '%s\n' "$table" | awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && /^\t\[/ {print $NF; next} {on = 0}' | sort)
  [ -n "$got" ] || fail "exports nothing"
  [ "$got" = "$(def_names)" ] || fail "exports differ from $def:"$'\n'"$(diff <(def_names) <(echo "$got") || true)"
  echo "$binary: exports the $(echo "$got" | wc -l) names of $(basename "$def") and nothing else"
  ;;
imports)
  # What Windows itself ships; a MinGW runtime (libstdc++, libgcc, winpthread) or Qt DLL is not.
  system='^(kernel32|user32|gdi32|advapi32|shell32|comdlg32|ole32|ws2_32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
  library=$( [ -n "$def" ] && def_library || true)
  all=$(imports)
  for dll in $(echo "$all" | cut -f1 | sort -u); do
    lower=${dll,,}
    [ -n "$library" ] && [ "$lower" = "${library,,}" ] && continue
    [[ $lower =~ $system ]] || fail "imports from $dll, not a Windows system DLL"
  done
  if [ -n "$library" ]; then
    got=$(echo "$all" | awk -F'\t' -v l="${library,,}" 'tolower($1) == l {print $2}' | sort)
    [ "$got" = "$(def_names)" ] || fail "imports from $library differ from $def:"$'\n'"$(diff <(def_names) <(echo "$got") || true)"
    echo "$binary: imports the $(echo "$got" | wc -l) names of $(basename "$def") from $library by name, else system DLLs only"
  else
    echo "$binary: imports from system DLLs only ($(echo "$all" | cut -f1 | sort -u | tr '\n' ' '))"
  fi
  ;;
*) echo "usage: $0 exports <dll> <def> | imports <pe> [<def>]" >&2; exit 2 ;;
esac
