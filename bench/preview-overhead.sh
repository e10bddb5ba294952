#!/usr/bin/env bash
# What the preview window costs on top of the plugin, per frame, on real footage at 640x360:
# qp-preview plays vtest.avi scaled to 640x360 under Xvfb, waits for the plugin's GPU work
# after each process call (--measure), and splits each window frame into the plugin call and
# the rest (reading the decoded frame, premultiplying and uploading it, the controls, drawing
# the output texture, the swap). Once with the pass timing report on (the default: the plugin
# then waits for its timer queries each frame) and once without.
#
#   bench/preview-overhead.sh [FRAMES]     (default 150; the Linux build must exist)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QP_BUILD_DIR:-$root/build}/linux"
frames="${1:-150}"
cache=$(bash "$root/tools/install-deps.sh" --footage | tail -n1)
cmake --build "$build" --target qp-preview >/dev/null
preview="$build/tools/preview/qp-preview"

for variant in "" "--no-pass-times"; do
  echo "== qp-preview vtest.avi --size 640x360 --frames $frames --measure $variant" >&2
  bash "$root/tools/run-under-xvfb.sh" "$preview" "$cache/footage/vtest.avi" --size 640x360 --frames "$frames" \
    --measure --window 1080x720 $variant 2>&1 | grep '^qp-preview: .* frames of'
done
