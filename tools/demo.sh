#!/usr/bin/env bash
# The main job: builds the plugin for Linux and Windows, shows what a host sees of each binary,
# and renders real footage through the plugin, loaded and driven through plugMain exactly as a
# host does it (tools/render/qp-render).
# Installs what it needs first (packages, GLEW's source, Debian's opencv-doc sample footage).
# Safe to run again; build trees live in ./build, results in ./out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QP_BUILD_DIR:-$root/build}"
out="${QP_OUT_DIR:-$root/out}"
jobs=$(nproc)

cache=$(bash "$root/tools/install-deps.sh" --footage | tail -n1)
footage="$cache/footage"
mkdir -p "$out"

echo "== Linux build" >&2
cmake -S "$root" -B "$build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_BUILD_TOOLS=ON >/dev/null
cmake --build "$build/linux" -j"$jobs" --target QelPapertwine qp-plugin-info qp-render qp-preview

echo "== Windows build (mingw-w64)" >&2
bash "$root/tools/windows/build.sh" "$build/windows" >/dev/null

echo "== What a host sees: Linux" >&2
"$build/linux/tools/qp-plugin-info" "$build/linux/QelPapertwine.so" | tee "$out/host-view-linux.txt"

echo "== What a host sees: Windows (under wine)" >&2
dll_windows_path="Z:$(echo "$build/windows/QelPapertwine.dll" | tr / '\\')"
bash "$root/tools/windows/run-under-wine.sh" "$build/windows/tools/qp-plugin-info.exe" "$dll_windows_path" \
  | tr -d '\r' | tee "$out/host-view-windows.txt"

render="$build/linux/tools/render/qp-render"

# People walking on a campus path (no alpha): the plugin's own person matte gives the "Person"
# scope a subject; the collage goes around them.
echo "== Rendering vtest.avi: the collage around the walkers, found by the person matte" >&2
"$render" "$footage/vtest.avi" "$out/vtest-collage.mp4" --size 384x288 --frames 40 \
  --set Scope=Person --set "Mask_Source=Person Matte" --set Background=1 --set Shapes=0.7

# A moving camera, where no clean plate exists: the person matte alone finds the subject.
echo "== Rendering Megamind.avi: a moving camera, the person matte" >&2
"$render" "$footage/Megamind.avi" "$out/megamind-matte.mp4" --size 360x264 --frames 40 \
  --set Scope=Person --set "Mask_Source=Person Matte" --set Background=1 --set Shapes=0.7

# The same footage with the body's motion: inertia, and the effect confined to what moves.
echo "== Rendering vtest.avi: motion reveal and inertia" >&2
"$render" "$footage/vtest.avi" "$out/vtest-motion.mp4" --size 384x288 --frames 40 \
  --key clean-plate --set Scope=Person --set Background=1 --set Shapes=0.7 \
  --set Motion_Mode=Motion --set Motion=0.8 --set Inertia=2

# Debris: shards breaking off the walkers. The walkers are small and slow in this clip, so it
# is cropped to the path and played six times faster, which gives their outlines the speed
# that throws pieces off; with "Background" 0 the shards fly over transparency.
echo "== Rendering vtest.avi: debris" >&2
ffmpeg -v error -y -ss 20 -i "$footage/vtest.avi" -vf "crop=384:288:192:120,setpts=PTS/6,fps=60" -frames:v 60 \
  -an -c:v ffv1 "$out/vtest-fast.mkv"
"$render" "$out/vtest-fast.mkv" "$out/vtest-debris.mp4" --size 320x240 --frames 60 \
  --key clean-plate --set Scope=Person --set Background=0 --set Shapes=0.7 \
  --set Material=Solid --set Debris=1

# One still at the default settings.
echo "== Rendering a still at default settings" >&2
"$render" "$footage/messi5.jpg" "$out/still-defaults.png"

# The live preview window on the same footage, with a look kept as a preset, under Xvfb.
echo "== qp-preview: the window after 40 frames of vtest.avi" >&2
cat >"$out/preview-look.json" <<'LOOK'
{"plugin": "QP11", "parameters": {"Scope": "Person", "Background": 1, "Shapes": 0.7, "Studio_3D": 0.6}}
LOOK
bash "$root/tools/run-under-xvfb.sh" "$build/linux/tools/preview/qp-preview" "$footage/vtest.avi" \
  --size 384x288 --key clean-plate --preset "$out/preview-look.json" --frames 40 --window 1000x640 \
  --window-screenshot "$out/preview-window.png"

echo "== Binaries: $build/linux/QelPapertwine.so, $build/windows/QelPapertwine.dll" >&2
echo "== Renders: $out/vtest-collage.mp4, $out/megamind-matte.mp4, $out/vtest-motion.mp4, $out/vtest-debris.mp4, $out/still-defaults.png, $out/preview-window.png" >&2
