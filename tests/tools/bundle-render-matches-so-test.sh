#!/usr/bin/env bash
# The macOS bundle's x86_64 slice (run by the host library's Mach-O loader) renders real footage
# exactly as the Linux plugin does: vtest.avi, cropped to the path and played six times faster
# so that the walkers throw debris, keyed by the plugin's own person matte. Every frame must be
# byte for byte the same PNG. A render without debris must differ, or the frames would not show
# that the debris was compared at all.
#
#   bundle-render-matches-so-test.sh QP_RENDER PLUGIN.so PLUGIN.bundle FOOTAGE_DIR WORK_DIR
set -euo pipefail
qp_render=$1 so=$2 bundle=$3 footage=$4 work=$5
frames=30
rm -rf "$work" && mkdir -p "$work"
ffmpeg -v error -y -ss 20 -i "$footage/vtest.avi" -vf "crop=384:288:192:120,setpts=PTS/6,fps=60" \
  -frames:v "$frames" -an -c:v ffv1 "$work/vtest-fast.mkv"
look=(--size 320x240 --frames "$frames" --set Scope=Person --set "Mask_Source=Person Matte" --set Background=0
  --set Shapes=0.7 --set Material=Solid)
# render OUTPUT PLUGIN DEBRIS
render() {
  if ! "$qp_render" "$work/vtest-fast.mkv" "$work/$1" "${look[@]}" --set Debris="$3" --plugin "$2" 2>"$work/$1.log"; then
    tail -n 5 "$work/$1.log" >&2
    echo "bundle-render: rendering through $2 failed" >&2
    exit 1
  fi
}
render so "$so" 1
render bundle "$bundle" 1
render no-debris "$so" 0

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
