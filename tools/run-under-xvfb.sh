#!/usr/bin/env bash
# Runs one program on a private Xvfb display (a real X server, so a real window and a GLX
# context on Mesa) and returns its exit status. The display is chosen by Xvfb itself.
#
#   tools/run-under-xvfb.sh PROGRAM [ARGS...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: run-under-xvfb.sh PROGRAM [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null 2>&1 || { echo "run-under-xvfb: Xvfb not found (install xvfb)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qp-xvfb.XXXXXX")
xvfb_pid=""
cleanup() {
  local status=$?
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb writes the display number once it accepts connections.
Xvfb -displayfd 8 -screen 0 1920x1080x24 -nolisten tcp -noreset 8>"$work/display" >"$work/xvfb.log" 2>&1 &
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
  echo "run-under-xvfb: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2 || true
  exit 2
fi
DISPLAY=":$display" "$@"
