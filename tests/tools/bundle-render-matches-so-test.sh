#!/usr/bin/env bash
# The macOS bundle's x86_64 slice (run by the host library's Mach-O loader) renders real footage
# exactly as the Linux plugin does: vtest.avi, cropped to the path and played six times faster
# so that the walkers throw debris, keyed by the plugin's own person matte. Every frame must be
# byte for byte the same PNG. A render without debris must differ, or the frames would not show
# that the debris was compared at all.
#
#   bundle-render-matches-so-test.sh QP_RENDER PLUGIN.so PLUGIN.bundle FOOTAGE_DIR WORK_DIR
set -euo pipefail
render=$1 so=$2 bundle=$3 footage=$4 work=$5
frames=30
rm -rf "$work" && mkdir -p "$work"
ffmpeg -v error -y -ss 20 -i "$footage/vtest.avi" -vf "crop=384:288:192:120,setpts=PTS/6,fps=60" \
  -frames:v "$frames" -an -c:v ffv1 "$work/vtest-fast.mkv"
look=(--size 320x240 --frames "$frames" --set Scope=Person --set "Mask_Source=Person Matte" --set Background=0
  --set Shapes=0.7 --set Material=Solid)
"$render" "$work/vtest-fast.mkv" "$work/so" "${look[@]}" --set Debris=1 --plugin "$so" 2>"$work/so.log"
"$render" "$work/vtest-fast.mkv" "$work/bundle" "${look[@]}" --set Debris=1 --plugin "$bundle" 2>"$work/bundle.log"
"$render" "$work/vtest-fast.mkv" "$work/no-debris" "${look[@]}" --set Debris=0 --plugin "$so" 2>"$work/no-debris.log"

differ=() debris=0 count=0
for frame in "$work"/so/*.png; do
  name=$(basename "$frame")
  count=$((count + 1))
  cmp -s "$frame" "$work/bundle/$name" || differ+=("$name")
  cmp -s "$frame" "$work/no-debris/$name" || debris=$((debris + 1))
done
if [ "$count" != "$frames" ]; then
  echo "bundle-render: the .so rendered $count frames, not $frames" >&2
  exit 1
fi
if [ "$debris" = 0 ]; then
  echo "bundle-render: no frame shows debris; the comparison would prove nothing about it" >&2
  exit 1
fi
if [ "${#differ[@]}" -gt 0 ]; then
  echo "bundle-render: ${#differ[@]} of $count frames differ between the .so and the bundle: ${differ[*]}" >&2
  exit 1
fi
echo "bundle-render: $count of $count frames identical ($debris with debris)"
