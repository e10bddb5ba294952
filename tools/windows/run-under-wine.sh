#!/usr/bin/env bash
# Runs one Windows program under wine64 on a private Xvfb display and returns its exit code.
#
#   tools/windows/run-under-wine.sh <program.exe> [args…]
#
# The wine prefix is cached (its first creation takes a while) in
#   ${QP_CACHE:-${XDG_CACHE_HOME:-~/.cache}/qel-papertwine}/wine64-prefix
# unless WINEPREFIX is set. Runs sharing a prefix take turns: wine keeps one wineserver per
# prefix, and a server left over from a run whose display is gone would break the next one.
# QP_WINE_TIMEOUT (seconds, default 1800, 0 = none) stops a program that hangs.
set -euo pipefail

if [ "$#" -lt 1 ]; then
  echo "usage: $0 <program.exe> [args…]" >&2
  exit 2
fi
program=$1
shift
if [ ! -f "$program" ]; then
  echo "run-under-wine: no such program: $program" >&2
  exit 2
fi

find_tool() {
  local candidate
  for candidate in "$@"; do
    if [ -x "$candidate" ]; then echo "$candidate"; return 0; fi
    if command -v "$candidate" >/dev/null 2>&1; then command -v "$candidate"; return 0; fi
  done
  return 1
}
wine=$(find_tool /usr/lib/wine/wine64 wine64) || { echo "run-under-wine: wine64 not found (install wine64)" >&2; exit 2; }
wineserver=$(find_tool /usr/lib/wine/wineserver wineserver) || { echo "run-under-wine: wineserver not found" >&2; exit 2; }
# shellcheck source=../private-xvfb.sh
source "$(dirname "$0")/../private-xvfb.sh"

cache="${QP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qel-papertwine}"
export WINEPREFIX="${WINEPREFIX:-$cache/wine64-prefix}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono/Gecko installer prompts when the prefix is created: nothing here needs them.
export WINEDLLOVERRIDES="mscoree=;mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
mkdir -p "$(dirname "$WINEPREFIX")"

work=$(mktemp -d "${TMPDIR:-/tmp}/qp-wine.XXXXXX")
xvfb_pid=""
program_pid=""
server_started=0

cleanup() {
  local status=$?
  if [ -n "$program_pid" ]; then
    kill -TERM "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  if [ "$server_started" = 1 ]; then
    "$wineserver" -k >/dev/null 2>&1 9>&- || true
    "$wineserver" -w >/dev/null 2>&1 9>&- || true
  fi
  stop_private_xvfb
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# One run per prefix at a time (see above). The lock is released when this shell exits; no
# child inherits it (9>&-), so an orphaned wine process cannot keep the next run waiting.
exec 9>"$WINEPREFIX.lock"
flock 9

start_private_xvfb run-under-wine 1024x768x24 "$work"
export DISPLAY=":$display"

# A wineserver still running for this prefix belongs to a run that ended abnormally.
"$wineserver" -k >/dev/null 2>&1 9>&- || true
"$wineserver" -w >/dev/null 2>&1 9>&- || true
server_started=1

if [ ! -f "$WINEPREFIX/.qp-ready" ]; then
  echo "run-under-wine: creating wine prefix $WINEPREFIX (first run only)…" >&2
  # Also completes a prefix whose creation was interrupted.
  "$wine" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 9>&- || {
    echo "run-under-wine: wineboot failed:" >&2; cat "$work/wineboot.log" >&2; exit 2; }
  # A crashing program must end with a failing exit code (the exception code's low byte).
  # The default debugger, winedbg, races the crashing process and sometimes ends it with 0;
  # a debugger that cannot start makes wine end the process itself.
  "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
    /t REG_SZ /d 'qp-no-crash-debugger.exe' /f </dev/null >>"$work/wineboot.log" 2>&1 9>&- || {
    echo "run-under-wine: could not configure the prefix:" >&2; cat "$work/wineboot.log" >&2; exit 2; }
  "$wineserver" -w >/dev/null 2>&1 9>&- || true
  touch "$WINEPREFIX/.qp-ready"
fi

timeout_s="${QP_WINE_TIMEOUT:-1800}"
runner=()
if [ "$timeout_s" != 0 ]; then runner=(timeout --kill-after=10 "$timeout_s"); fi

# Started in the background so that a signal to this script is handled at once (bash defers
# traps while a foreground child runs); the clean-up stops the program and its wineserver.
status=0
"${runner[@]}" "$wine" "$program" "$@" </dev/null 9>&- &
program_pid=$!
wait "$program_pid" || status=$?
program_pid=""
if [ "$status" = 124 ] && [ "$timeout_s" != 0 ]; then
  echo "run-under-wine: $program still running after ${timeout_s} s; stopped" >&2
fi
exit "$status"
