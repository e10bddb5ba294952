# Sourced by the scripts that run a program on a display of its own (run-under-xvfb.sh,
# windows/run-under-wine.sh). Not a program.
#
#   start_private_xvfb NAME SCREEN WORK
#   stop_private_xvfb            (for the caller's clean-up; harmless when none was started)
#
# Starts Xvfb with the screen WIDTHxHEIGHTxDEPTH on a display it picks itself (it writes the
# number once it accepts connections, and clears lock files left by X servers that are no
# longer running), its log in WORK. Sets xvfb_pid, which the caller's clean-up stops, and
# display (the number). Exits with 2 and the server's log when it does not start; NAME opens
# the messages. Xvfb inherits no descriptor 9, the wine runner's lock.
start_private_xvfb() {
  local name=$1 screen=$2 work=$3
  command -v Xvfb >/dev/null 2>&1 || { echo "$name: Xvfb not found (install xvfb)" >&2; exit 2; }
  Xvfb -displayfd 8 -screen 0 "$screen" -nolisten tcp -noreset \
    8>"$work/display" >"$work/xvfb.log" 2>&1 9>&- &
  xvfb_pid=$!
  display=""
  for _ in $(seq 300); do
    if grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
      display=$(head -n1 "$work/display")
      break
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    echo "$name: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2 || true
    exit 2
  fi
}

stop_private_xvfb() {
  if [ -n "${xvfb_pid:-}" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
}
