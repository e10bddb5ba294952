#!/usr/bin/env bash
# Writes the parameter guide, docs/parameters.md and docs/images/parameters/, from the built
# plugin: its parameter table as a host reads it, and a strip of renders of real footage per
# parameter (tools/guide/parameters.json says what each strip shows). Takes some minutes on a
# software rasteriser. Nothing half-written is left in docs/ when it fails or is interrupted.
#
#   tools/parameter-guide.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$root/build/linux}"
cache="${QP_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qel-papertwine}"

bash "$root/tools/install-deps.sh" --footage >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target QelPapertwine qp-render qp-guide >/dev/null

# The guide's footage: the path the people walk on, cropped from vtest.avi, at its own speed and
# six times faster (so that the walkers' outlines move fast enough to throw debris), and a still.
footage=$(mktemp -d "${TMPDIR:-/tmp}/qp-guide-footage.XXXXXXXX")
trap 'rm -rf "$footage"' EXIT
source_clip="$cache/footage/vtest.avi"
ffmpeg -v error -nostdin -ss 20 -i "$source_clip" -vf "crop=384:288:192:120" -frames:v 40 -an -c:v ffv1 \
  "$footage/vtest-path.mkv"
ffmpeg -v error -nostdin -ss 20 -i "$source_clip" -vf "crop=384:288:192:120,setpts=PTS/6,fps=60" -frames:v 60 \
  -an -c:v ffv1 "$footage/vtest-fast.mkv"
# A photograph for the strips keyed by brightness.
cp "$cache/footage/messi5.jpg" "$footage/"

"$build/tools/guide/qp-guide" --footage "$footage" --out "$root/docs" \
  --plugin "$build/QelPapertwine.so" --render "$build/tools/render/qp-render"
