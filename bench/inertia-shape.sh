#!/usr/bin/env bash
# How "Inertia" keeps a keyed walker's area: vtest.avi cropped to the walkers' path and played
# six times faster (the demo's fast clip), and at its own speed, rendered at "Inertia" 0, 1 and 2
# with only the subject drawn ("Background" 0, "Outline" 0, "Shapes" 0), the subject's area
# counted as pixels of alpha above one half, frame by frame: over the whole frame, and inside a
# margin of 32 pixels (more than the largest displacement, 4 % of the width), where a walker
# coming in or going out is not pushed across the frame's edge by the lag. Prints, per clip and
# "Inertia", the smallest ratio of the area to the area at "Inertia" 0 from frame 20 on.
#   bench/inertia-shape.sh [PLUGIN]   (default: build/linux/QelPapertwine.so)
set -euo pipefail
source "$(dirname "$0")/inertia-setup.sh"

ffmpeg -v error -y -ss 20 -i "$footage/vtest.avi" -vf "crop=384:288:192:120,setpts=PTS/6,fps=60" -frames:v 60 \
  -an -c:v ffv1 "$work/fast.mkv"
ffmpeg -v error -y -ss 20 -i "$footage/vtest.avi" -vf "crop=384:288:192:120" -frames:v 60 -an -c:v ffv1 "$work/normal.mkv"

areas() {  # PNG folder, margin -> one area per line
  for f in "$1"/*.png; do
    ffmpeg -v error -i "$f" -vf alphaextract -f rawvideo -pix_fmt gray - | python3 -c '
import sys
w, h, m = 384, 288, int(sys.argv[1])
b = sys.stdin.buffer.read()
print(sum(1 for y in range(m, h - m) for x in range(m, w - m) if b[y * w + x] > 127))' "$2"
  done
}

for clip in fast normal; do
  for inertia in 0 1 2; do
    "$render" "$work/$clip.mkv" "$work/$clip-$inertia/" --plugin "$plugin" --key clean-plate \
      --set Scope=Person --set Background=0 --set Outline=0 --set Shapes=0 --set Inertia=$inertia >/dev/null 2>&1
    for margin in 0 32; do areas "$work/$clip-$inertia" $margin >"$work/$clip-$inertia-$margin.txt"; done
  done
  for margin in 0 32; do
    for inertia in 1 2; do
      paste "$work/$clip-0-$margin.txt" "$work/$clip-$inertia-$margin.txt" |
        awk -v clip=$clip -v inertia=$inertia -v margin=$margin '
        NR > 20 && $1 > 0 { r = $2 / $1; if (worst == "" || r < worst) { worst = r; at = NR - 1; a0 = $1; a = $2 } }
        END { printf "%s clip, margin %d, Inertia %s: smallest area ratio %.3f (frame %d: %d against %d pixels)\n",
                     clip, margin, inertia, worst, at, a, a0 }'
    done
  done
done
