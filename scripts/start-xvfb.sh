# Sourced by the scripts that start a virtual X display.
# start_xvfb DIR COMMAND...: starts COMMAND (Xvfb with its options, perhaps behind a wrapper) with
# -displayfd added, so that Xvfb takes a free display number itself and says which: X servers that
# other programs start meanwhile never race it for one. Waits until it names its display (30 s at
# most). Sets xvfb to its pid and display to that number, or to "" when it named none (it ended,
# or took too long); its output goes to DIR/xvfb.log.
start_xvfb() {
  local dir=$1
  shift
  "$@" -displayfd 3 3>"$dir/xvfb.display" 9>&- >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  display=""
  for _ in $(seq 300); do
    # A whole line: Xvfb writes the number once it takes connections.
    read -r display 2>/dev/null <"$dir/xvfb.display" && return
    display=""
    kill -0 "$xvfb" 2>/dev/null || return 0
    sleep 0.1
  done
}
