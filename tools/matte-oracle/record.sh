#!/usr/bin/env bash
# Records the reference masks that the person matte is tested against: the segmentation
# model's own JavaScript solution (npm package, exact version, integrity-checked through
# package-lock.json) run in Debian's headless chromium on frames with people from Debian's
# opencv-doc samples. Writes the frames and masks that tests/matte commits:
#   tests/matte/oracle/frames/NAME.png   256 × 144 RGB, the network's input size
#   tests/matte/oracle/masks/NAME.png    256 × 144 grey, the solution's probability × 255
#   tests/matte/oracle/RECORDED.md       what produced them
# Needs node/npm, ffmpeg and the chromium package (apt-get install chromium); the footage
# comes through tools/install-deps.sh --footage. The npm install is cached in build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/tools/matte-oracle"
work="$root/build/matte-oracle"
out="$root/tests/matte/oracle"

command -v chromium >/dev/null || { echo "record: needs Debian's chromium (apt-get install chromium)" >&2; exit 1; }
footage="$(bash "$root/tools/install-deps.sh" --footage)/footage"

# A clean install from the lockfile: npm checks each package's integrity hash; no install
# scripts run.
mkdir -p "$work"
cp "$here/package.json" "$here/package-lock.json" "$here/oracle.html" "$here/run-oracle.mjs" "$work/"
(cd "$work" && npm ci --ignore-scripts --no-audit --no-fund --silent)

# NAME  INPUT  SEEK(s)  FILTER before scaling to 256 × 144 (16:9 crops of 4:3 footage)
frames=(
  "vtest-full-020 vtest.avi 20 crop=768:432:0:72"
  "vtest-full-060 vtest.avi 60 crop=768:432:0:72"
  "vtest-walker-040 vtest.avi 40 crop=384:216:384:200"
  "basketball1 basketball1.png - crop=640:360:0:60"
  "messi5 messi5.jpg - crop=548:308:0:17"
  "megamind-005 Megamind.avi 5 crop=720:405:0:60"
  "vtest-far-030 vtest.avi 30 crop=576:324:192:40"
  "vtest-group-050 vtest.avi 50 crop=384:216:384:190"
  "vtest-edge-070 vtest.avi 70 crop=384:216:112:190"
)
rm -rf "$work/frames" "$work/masks" && mkdir -p "$work/frames" "$work/masks" "$out/frames" "$out/masks"
for row in "${frames[@]}"; do
  read -r name input seek filter <<<"$row"
  seek_args=()
  [ "$seek" != - ] && seek_args=(-ss "$seek")
  ffmpeg -loglevel error -y "${seek_args[@]}" -i "$footage/$input" -frames:v 1 \
    -vf "$filter,scale=256:144:flags=area,format=rgb24" "$work/frames/$name.png"
done

node "$work/run-oracle.mjs" "$work/frames" "$work/masks" 2> >(grep -v 'GL Driver\|gl_context' >&2)

for row in "${frames[@]}"; do
  read -r name _ <<<"$row"
  cp "$work/frames/$name.png" "$out/frames/$name.png"
  ffmpeg -loglevel error -y -f rawvideo -pix_fmt gray -s 256x144 -i "$work/masks/$name.gray" \
    "$out/masks/$name.png"
done

cat >"$out/RECORDED.md" <<MD
# Recorded reference masks

Written by \`tools/matte-oracle/record.sh\`; do not edit. The person matte's CPU reference
(tests/matte) is compared with these masks in every test run.

- Runtime: @mediapipe/selfie_segmentation $(node -p "require('$work/node_modules/@mediapipe/selfie_segmentation/package.json').version") (its own JavaScript and WebAssembly solution, \`modelSelection: 1\`, the landscape model), reset before each frame
- Browser: $(chromium --version 2>/dev/null | tail -n1), headless, driven by playwright-core $(node -p "require('$work/node_modules/playwright-core/package.json').version")
- Frames: Debian's opencv-doc samples, cropped to 16:9 and scaled to 256 × 144 by ffmpeg:
$(for row in "${frames[@]}"; do read -r name input seek filter <<<"$row"; at=""; [ "$seek" != - ] && at=" at ${seek} s,"; echo "  - \`$name\`: $input,$at $filter"; done)
- Masks: the alpha channel of the solution's segmentation mask drawn on a 2D canvas (0–255).
MD
echo "record: masks of ${#frames[@]} frames in $out" >&2
