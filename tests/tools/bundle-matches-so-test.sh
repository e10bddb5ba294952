#!/usr/bin/env bash
# The macOS bundle's x86_64 slice (run by the host library's Mach-O loader) answers a host and
# renders real footage exactly as the Linux plugin does. What qp-plugin-info reads of both must
# be the same text. Then vtest.avi, cropped to the path and played six times faster so that the
# walkers throw debris, keyed by the plugin's own person matte: every frame must be byte for
# byte the same PNG. A render without debris must differ, or the frames would not show that the
# debris was compared at all.
#
#   bundle-matches-so-test.sh BUILD_DIR PLUGIN.bundle FOOTAGE_DIR WORK_DIR
#   (BUILD_DIR: the Linux tree, with QelPapertwine.so, qp-render and qp-plugin-info)
set -euo pipefail
linux=$1 bundle=$2 footage=$3 work=$4
qp_render="$linux/tools/render/qp-render" so="$linux/QelPapertwine.so"
frames=30
rm -rf "$work" && mkdir -p "$work"

# The first line names the file; the rest is what a host sees.
"$linux/tools/qp-plugin-info" "$so" | tail -n +2 >"$work/so-info.txt"
"$linux/tools/qp-plugin-info" "$bundle" | tail -n +2 >"$work/bundle-info.txt"
if ! diff -u "$work/so-info.txt" "$work/bundle-info.txt" >&2 || [ ! -s "$work/so-info.txt" ]; then
  echo "bundle-matches-so: qp-plugin-info reads the bundle differently from the .so" >&2
  exit 1
fi
ffmpeg -v error -y -ss 20 -i "$footage/vtest.avi" -vf "crop=384:288:192:120,setpts=PTS/6,fps=60" \
  -frames:v "$frames" -an -c:v ffv1 "$work/vtest-fast.mkv"
look=(--size 320x240 --frames "$frames" --set Scope=Person --set "Mask_Source=Person Matte" --set Background=0
  --set Shapes=0.7 --set Material=Solid)
# render OUTPUT PLUGIN DEBRIS
render() {
  if ! "$qp_render" "$work/vtest-fast.mkv" "$work/$1" "${look[@]}" --set Debris="$3" --plugin "$2" 2>"$work/$1.log"; then
    tail -n 5 "$work/$1.log" >&2
    echo "bundle-matches-so: rendering through $2 failed" >&2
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
  echo "bundle-matches-so: the .so rendered $count frames, not $frames" >&2
  exit 1
fi
if [ "$debris" = 0 ]; then
  echo "bundle-matches-so: no frame shows debris; the comparison would prove nothing about it" >&2
  exit 1
fi
if [ "${#differ[@]}" -gt 0 ]; then
  echo "bundle-matches-so: ${#differ[@]} of $count frames differ between the .so and the bundle: ${differ[*]}" >&2
  exit 1
fi
echo "bundle-matches-so: the same plugin information ($(wc -l <"$work/so-info.txt") lines); $count of $count frames identical ($debris with debris)"
