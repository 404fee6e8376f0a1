#!/usr/bin/env bash
# Runs a command in a Wine session of its own: a fresh prefix (about 3 s to make), its wineserver
# started persistent and booted before the command, ended and removed after it. Wine's background
# services started by a first program would otherwise hold the command's output pipes open.
# Window managing is off (Managed=N): without a window manager each window close waits 2 s.
set -euo pipefail
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qdm2600-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
# No Mono or Gecko install prompts: the programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
end_session() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap end_session EXIT
wineserver -p >/dev/null 2>&1
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
"$@"
