#!/usr/bin/env bash
# Checks that a Linux build of the plugin exports exactly the FFGL entry points.
#   tools/check-so-exports.sh <plugin.so>
set -euo pipefail
so=${1:?usage: $0 <plugin.so>}
exports=$(nm -D --defined-only "$so" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort | tr '\n' ' ')
expected="SetLogCallback plugMain "
if [ "$exports" != "$expected" ]; then
  echo "check-so-exports: $so exports [$exports], expected [$expected]" >&2
  exit 1
fi
echo "check-so-exports: $so exports exactly plugMain and SetLogCallback"
