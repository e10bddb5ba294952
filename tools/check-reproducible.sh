#!/usr/bin/env bash
# Builds the shipped plugin a second time from a copy of the sources in another folder (other
# path, other length), with the first tree's configuration, and compares the two binaries byte
# for byte: no time stamps, no build or source paths inside.
#
#   tools/check-reproducible.sh linux|windows <first build tree>
#   tools/check-reproducible.sh macos <first tools/macos/build.sh folder>
set -euo pipefail
if [ "$#" -ne 2 ]; then
  echo "usage: check-reproducible.sh linux|windows|macos <first build tree>" >&2
  exit 2
fi
platform=$1
first=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)

if [ "$platform" = macos ]; then
  binary=QelPapertwine.bundle/Contents/MacOS/QelPapertwine
  build_type=RelWithDebInfo
else
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$first/CMakeCache.txt")
fi
configure=(-DCMAKE_BUILD_TYPE="$build_type" -DQP_BUILD_TESTS=OFF -DQP_BUILD_TOOLS=OFF -DQP_BUILD_BENCH=OFF)
case "$platform" in
  linux) binary=QelPapertwine.so ;;
  windows)
    binary=QelPapertwine.dll
    configure+=(-DCMAKE_TOOLCHAIN_FILE="cmake/toolchain-mingw-w64-x86_64.cmake")
    ;;
  macos) ;;
  *) echo "check-reproducible: unknown platform $platform" >&2; exit 2 ;;
esac
if [ ! -f "$first/$binary" ]; then
  echo "check-reproducible: $first/$binary is missing; build the first tree before" >&2
  exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/qp-second-build.XXXXXXXX")
trap 'rm -rf "$work"' EXIT
sources="$work/a-source-folder-of-another-name"
mkdir -p "$sources"
# The working tree as it is (uncommitted changes included), without build results.
tar -C "$root" --exclude=./build --exclude=./out --exclude=./dist --exclude=./.git -cf - . | tar -C "$sources" -xf -

if [ "$platform" = macos ]; then
  # The bundle's build script is the build: both slices, joined, with the Info.plist. It says
  # only how it ended, and on a failure the end of the failed slice's log.
  ( cd "$sources" && bash tools/macos/build.sh build/second ) ||
    { echo "check-reproducible: the second macOS build failed" >&2; exit 1; }
  cmp -s "$first/QelPapertwine.bundle/Contents/Info.plist" "$sources/build/second/QelPapertwine.bundle/Contents/Info.plist" ||
    { echo "check-reproducible: the bundle's Info.plist differs between the two builds" >&2; exit 1; }
else
  ( cd "$sources" && cmake -S . -B build/second "${configure[@]}" >/dev/null &&
    cmake --build build/second -j"$(nproc)" --target QelPapertwine >/dev/null )
fi
if cmp -s "$first/$binary" "$sources/build/second/$binary"; then
  echo "reproducible: $binary ($platform, $build_type) is the same byte for byte from another folder"
  exit 0
fi
echo "check-reproducible: $binary differs between $first and a second build from another folder:" >&2
cmp "$first/$binary" "$sources/build/second/$binary" | head -n 3 >&2 || true
exit 1
