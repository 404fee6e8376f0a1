#!/usr/bin/env bash
# Runs a command in a Wine session of its own: a fresh prefix (about 3 s to make), its wineserver
# started persistent and booted before the command, ended and removed after it. Wine's background
# services started by a first program would otherwise hold the command's output pipes open.
# Window managing is off (Managed=N): without a window manager each window close waits 2 s.
# A set-up step that fails or hangs is named on stderr ("step failed: Wine session: ...") with its
# output, and the command is not run (status 1).
set -uo pipefail
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qdm2600-wine.XXXXXX") || exit 1
setup_log=$(mktemp "${TMPDIR:-/tmp}/qdm2600-wine-setup.XXXXXX") || exit 1
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
# No Mono or Gecko install prompts: the programs need neither.
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
end_session() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$setup_log"
}
trap end_session EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# Runs one set-up step (a name, then the command) with a bound on its time.
setup() {
  local name=$1 status
  shift
  timeout -k 5 120 "$@" >"$setup_log" 2>&1
  status=$?
  [ $status -eq 0 ] && return
  [ $status -eq 124 ] && status="none: timed out after 120 s"
  echo "step failed: Wine session: $name (status $status)" >&2
  echo "--- its output:" >&2
  cat "$setup_log" >&2
  exit 1
}
setup "wineserver -p (start the session's server)" wineserver -p
setup "wineboot -i (make the prefix)" wineboot -i
setup "wine reg add (window managing off)" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
"$@"
