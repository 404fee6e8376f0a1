#!/usr/bin/env bash
# Starts the utility on the simulated adapter.   usage: run.sh <program> [arguments...]
#
# Without a display it runs the window on a virtual X display and serves that display over VNC on
# 127.0.0.1 only, so that only the user who started it gets in:
# - the X display takes only clients holding a fresh random authorization cookie, kept in a file
#   readable by this user alone (as xvfb-run does);
# - the VNC server asks for a password: a fresh random one per run, shown once on this terminal,
#   or the one stored in the file VNC_PASSWORD_FILE names (made with `x11vnc -storepasswd FILE`);
# - the cookie, the password file and the display's socket are removed when the program
#   ends, on Ctrl+C and on SIGTERM;
# - killed outright (SIGKILL), the script takes Xvfb, x11vnc and the program with it (each gets a
#   signal when its parent dies), and the next run removes the folder such a dead run left.
# Qt's own VNC platform has neither a password nor a bind address, hence Xvfb and x11vnc.
# VNC_PORT chooses the VNC port (5900).
set -euo pipefail
. "$(dirname "$0")/start-xvfb.sh"
program=$1
shift
export QDM2600_BEX_CAN_BUS=${QDM2600_BEX_CAN_BUS:-sim}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
case ${1:-} in -h|--help|--version) exec "$program" "$@" ;; esac # no window, no display needed

port=${VNC_PORT:-5900}
case $port in
  ''|*[!0-9]*|0*|??????*) port=0 ;;  # not a number as written in decimal, or too long for a port
esac
if (( 10#$port < 1 || 10#$port > 65535 )); then
  printf "VNC_PORT must be a port number from 1 to 65535, not '%q'\n" "$VNC_PORT" >&2
  exit 2
fi
port=$((10#$port))
echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set)."

umask 077
runs=${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}

# A process's start time since boot: with its pid it names the process, though pids get reused.
started_at() { local stat; stat=$(cat "/proc/$1/stat" 2>/dev/null) && set -- ${stat##*) } && echo "${20}"; }
alive() { [ -n "$2" ] && [ "$(started_at "$1")" = "$2" ]; } # pid start-time

# A run killed outright leaves its folder (Xvfb, told by the kernel, removes its own socket).
# Those of this user whose script is gone are removed; another user's are left alone.
remove_dead_runs() {
  local dir pid started
  for dir in "$runs"/qdm2600-run.*; do
    [ -d "$dir" ] && [ ! -L "$dir" ] && [ -O "$dir" ] && [ -f "$dir/owner" ] || continue
    read -r pid started <"$dir/owner" || continue
    alive "$pid" "$started" && continue
    rm -rf -- "$dir"
  done
}
remove_dead_runs

rundir=$(mktemp -d "$runs/qdm2600-run.XXXXXXXX")
echo "$$ $(started_at $$)" >"$rundir/owner"
cookie_file=$rundir/Xauthority
xvfb="" x11vnc_pid="" program_pid="" display=""

stop() { # pid: ends a process this script started and waits for it
  [ -n "$1" ] || return 0
  kill -TERM "$1" 2>/dev/null || return 0
  # x11vnc's own clean-up on SIGTERM can hang now and then; it gets 3 s.
  for _ in $(seq 30); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  trap - EXIT INT TERM
  stop "$program_pid"
  stop "$x11vnc_pid"
  stop "$xvfb"
  rm -rf -- "$rundir"
}
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM

fail() {
  echo "$1" >&2
  [ -f "${2:-}" ] && tail -n 5 "$2" >&2
  exit 1
}

if [ -n "${VNC_PASSWORD_FILE:-}" ]; then
  password_file=$VNC_PASSWORD_FILE
  [ -f "$password_file" ] && [ -r "$password_file" ] || fail "VNC_PASSWORD_FILE: cannot read '$password_file'."
  # The file itself, also through a symbolic link.
  if [ "$(stat -L -c %u -- "$password_file")" != "$(id -u)" ]; then
    fail "VNC_PASSWORD_FILE: '$password_file' belongs to another user; use a file of your own."
  fi
  if (( 8#$(stat -L -c %a -- "$password_file") & 8#077 )); then
    fail "VNC_PASSWORD_FILE: '$password_file' can be read by other users; chmod 600 it."
  fi
  password=""
else
  # Shown once on the terminal and nowhere else: no terminal, no password.
  if [ -t 1 ]; then
    tty_out=/dev/stdout
  elif { : >/dev/tty; } 2>/dev/null; then
    tty_out=/dev/tty
  else
    fail "No terminal to show the VNC password on: set VNC_PASSWORD_FILE to a password file (x11vnc -storepasswd FILE)."
  fi
  # VNC authentication uses the first 8 characters of a password.
  password=$(LC_ALL=C tr -dc 'A-HJ-NP-Za-km-z2-9' < <(head -c 1024 /dev/urandom))
  password=${password:0:8}
  password_file=$rundir/vncpasswd
  # From standard input (password, again, "y" to write it), never on a command line.
  printf '%s\n%s\ny\n' "$password" "$password" | x11vnc -storepasswd "$password_file" >/dev/null 2>&1 || true
  [ -s "$password_file" ] || fail "Could not store the VNC password."
fi

# The cookie goes through xauth's standard input, never onto a command line others can read.
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
: >"$cookie_file"
export XAUTHORITY=$cookie_file
# Xvfb reads the cookie at its start from a file of its own (a server takes every entry, whatever
# display it names); clients find it under the number Xvfb takes (start-xvfb.sh).
echo "add :0 . $cookie" | xauth -q -f "$rundir/Xauthority.server" source -
# SIGTERM when this script dies, even by SIGKILL: Xvfb then removes its socket.
start_xvfb "$rundir" setpriv --pdeathsig TERM Xvfb -auth "$rundir/Xauthority.server" -nolisten tcp -screen 0 1024x640x24
if [ -n "$display" ]; then
  echo "$display $xvfb" >"$rundir/display"
  echo "add :$display . $cookie" | xauth -q source -
  xdpyinfo -display ":$display" >/dev/null 2>&1 || fail "The virtual X display :$display does not answer." "$rundir/xvfb.log"
fi
[ -n "$display" ] || fail "The virtual X display did not start." "$rundir/xvfb.log"
export DISPLAY=:$display

# x11vnc's clean-up on SIGTERM can hang (see stop), hence SIGKILL when this script dies.
setpriv --pdeathsig KILL x11vnc -display "$DISPLAY" -auth "$cookie_file" -localhost -noipv6 -rfbport "$port" -rfbauth "$password_file" \
  -forever -shared -quiet -o "$rundir/x11vnc.log" >"$rundir/x11vnc.out" 2>&1 &
x11vnc_pid=$!
for _ in $(seq 100); do
  grep -q '^PORT=' "$rundir/x11vnc.out" && break
  kill -0 "$x11vnc_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q "^PORT=$port\$" "$rundir/x11vnc.out" || fail "The VNC server did not start on 127.0.0.1:$port (port in use? set VNC_PORT)." "$rundir/x11vnc.log"

echo "The window is served over VNC on 127.0.0.1:$port, with a password."
if [ -n "$password" ]; then
  echo "VNC password for this run: $password" >"$tty_out"
  password=""
else
  echo "VNC password: the one stored in $password_file"
fi
echo "Connect: vncviewer 127.0.0.1:$port"
echo "(from another machine: ssh -L $port:127.0.0.1:$port <this host>, then vncviewer localhost:$port)"

# In the background so that a signal to this script is handled at once, not when the program ends.
setpriv --pdeathsig TERM "$program" "$@" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=""
exit "$status"
