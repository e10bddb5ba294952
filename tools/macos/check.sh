#!/usr/bin/env bash
# Checks the built macOS bundle without a Mac: tools/macos/check-bundle.py on the bundle (its
# layout, Info.plist and both slices as macOS reads them), then the checker's own test, which
# makes copies of the bundle wrong in one way each and expects the matching check to fail.
#
#   tools/macos/check.sh [build-dir]        (default build/macos, as tools/macos/build.sh)
#
# The last line counts the tests: "macOS bundle checks: N tests passed, F tests failed out of T".
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/macos}" && pwd)
bundle="$build/QelPapertwine.bundle"
stub=$(sed -n 's/^QP_MACOS_LIBSYSTEM_STUB:INTERNAL=//p' "$build/x86_64/CMakeCache.txt")
if [ ! -d "$bundle" ] || [ -z "$stub" ]; then
  echo "macos/check: no bundle in $build; run tools/macos/build.sh $build first" >&2
  exit 2
fi

status=0
python3 "$root/tools/macos/check-bundle.py" "$bundle" --libsystem-stub "$stub" \
  --forbid "$root" --forbid "$build" --forbid "$HOME" || status=1
python3 "$root/tests/macos/check_bundle_test.py" "$bundle" --libsystem-stub "$stub" || status=1
exit $status
