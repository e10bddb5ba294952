#!/usr/bin/env bash
# Runs one program on a private Xvfb display (a real X server, so a real window and a GLX
# context on Mesa) and returns its exit status. The display is chosen by Xvfb itself.
#
#   tools/run-under-xvfb.sh PROGRAM [ARGS...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: run-under-xvfb.sh PROGRAM [ARGS...]" >&2; exit 2; }
# shellcheck source=private-xvfb.sh
source "$(dirname "$0")/private-xvfb.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/qp-xvfb.XXXXXX")
xvfb_pid=""
cleanup() {
  local status=$?
  stop_private_xvfb
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_private_xvfb run-under-xvfb 1920x1080x24 "$work"
DISPLAY=":$display" "$@"
