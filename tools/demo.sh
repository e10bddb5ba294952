#!/usr/bin/env bash
# The main job: builds the plugin for Linux and Windows and shows what a host sees of each
# binary, loaded and queried through plugMain exactly as a host does it.
# Installs what it needs first. Safe to run again; build trees live in ./build, results in ./out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QP_BUILD_DIR:-$root/build}"
out="${QP_OUT_DIR:-$root/out}"
jobs=$(nproc)

bash "$root/tools/install-deps.sh" >/dev/null
mkdir -p "$out"

echo "== Linux build" >&2
cmake -S "$root" -B "$build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/linux" -j"$jobs" --target QelPapertwine qp-plugin-info

echo "== Windows build (mingw-w64)" >&2
bash "$root/tools/windows/build.sh" "$build/windows" >/dev/null

echo "== What a host sees: Linux" >&2
"$build/linux/tools/qp-plugin-info" "$build/linux/QelPapertwine.so" | tee "$out/host-view-linux.txt"

echo "== What a host sees: Windows (under wine)" >&2
dll_windows_path="Z:$(echo "$build/windows/QelPapertwine.dll" | tr / '\\')"
bash "$root/tools/windows/run-under-wine.sh" "$build/windows/tools/qp-plugin-info.exe" "$dll_windows_path" \
  | tr -d '\r' | tee "$out/host-view-windows.txt"

echo "== Binaries: $build/linux/QelPapertwine.so, $build/windows/QelPapertwine.dll" >&2
