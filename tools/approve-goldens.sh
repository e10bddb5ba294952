#!/usr/bin/env bash
# Records the golden frames of the collage anew and lists which of them changed, so that a
# new look is approved on purpose: view each changed PNG, then commit it with the change.
#
#   tools/approve-goldens.sh [build-dir]        (default: <repo>/build)
#
# The build dir must hold a built qp_golden_tests (cmake --build <build-dir> --target qp_golden_tests).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
binary="$build/tests/host/qp_golden_tests"
golden="$root/tests/golden"

if [ ! -x "$binary" ]; then
  echo "approve-goldens: no $binary; build it with: cmake --build $build --target qp_golden_tests" >&2
  exit 2
fi

before=$(mktemp -d)
trap 'rm -rf "$before"' EXIT
mkdir -p "$golden"
cp -p "$golden"/*.png "$before"/ 2>/dev/null || true

# Record mode writes the goldens instead of comparing; the host clock keeps the layout fixed.
log="$before/record.log"
if ! QP_GOLDEN_RECORD=1 FX_DEMO_CLOCK= "$binary" --gtest_filter='Collage/GoldenGLTest.*' >"$log" 2>&1; then
  cat "$log" >&2
  echo "approve-goldens: recording failed; the goldens may be partly rewritten (git diff tests/golden)" >&2
  exit 1
fi

changed=0
recorded=$(sed -n 's/^recorded //p' "$log")
for file in $recorded; do
  name=$(basename "$file")
  if [ ! -f "$before/$name" ]; then
    echo "new:       tests/golden/$name"
    changed=$((changed + 1))
  elif ! cmp -s "$file" "$before/$name"; then
    echo "changed:   tests/golden/$name"
    changed=$((changed + 1))
  fi
done
for old in "$before"/*.png; do
  [ -e "$old" ] || continue
  name=$(basename "$old")
  if ! grep -q "/$name\$" <<<"$recorded"; then
    echo "stale:     tests/golden/$name (no case records it any more; delete it if that is intended)"
  fi
done
if [ "$changed" -eq 0 ]; then
  echo "approve-goldens: no golden changed"
else
  echo "approve-goldens: $changed golden(s) rewritten; look at each before committing"
fi
