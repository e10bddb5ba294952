#!/usr/bin/env bash
# Builds the macOS plugin on Linux, without an Apple SDK: QelPapertwine.bundle, one universal
# Mach-O bundle with an x86_64 and an arm64 slice, and QelPapertwine.bundle.dSYM beside it
# (keep it: it turns crash reports into source lines).
#
#   tools/macos/build.sh [build-dir]        (default build/macos)
#
# Each slice is its own CMake tree (<build-dir>/x86_64, <build-dir>/arm64; Zig compiles,
# ld64.lld links, see cmake/toolchain-macos.cmake); both build at once. Warnings are errors when
# CI=true. Needs tools/install-deps.sh to have run (Zig, LLVM 19, GLEW's source).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "${1:-$root/build/macos}"
build=$(cd "${1:-$root/build/macos}" && pwd)
name=QelPapertwine
architectures=(x86_64 arm64)

werror=OFF
[ "${CI:-}" = true ] && werror=ON
# The two slices share the machine's cores (QP_JOBS, if set, caps them).
jobs=$(( ${QP_JOBS:-$(nproc)} / ${#architectures[@]} ))
[ "$jobs" -ge 1 ] || jobs=1
# ccache does not know Zig's compiler driver: the slices compile without it.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER

build_slice() {
  local arch=$1 tree="$build/$1"
  cmake -S "$root" -B "$tree" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-macos-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQP_BUILD_TESTS=OFF -DQP_BUILD_TOOLS=OFF -DQP_BUILD_BENCH=OFF \
    -DQP_WARNINGS_AS_ERRORS="$werror" &&
  cmake --build "$tree" -j"$jobs" --target "$name"
}

pids=()
for arch in "${architectures[@]}"; do
  build_slice "$arch" >"$build/$arch.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!architectures[@]}"; do
  if ! wait "${pids[$i]}"; then
    failed=1
    tail -n 40 "$build/${architectures[$i]}.log" >&2
    echo "macos/build: the ${architectures[$i]} slice failed to build (whole log: $build/${architectures[$i]}.log)" >&2
  fi
done
[ "$failed" = 0 ] || exit 1

slices=() dwarf=()
for arch in "${architectures[@]}"; do
  slices+=("$build/$arch/slice/$name")
  dwarf+=("$build/$arch/slice/$name.dSYM/Contents/Resources/DWARF/$name")
done
version=$(sed -n 's/^project(QelPapertwine VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
min_macos=$(sed -n 's/^set(QP_MACOS_MIN_VERSION \([0-9.]*\)).*/\1/p' "$root/cmake/toolchain-macos.cmake")

# Laid out beside the result, then put in its place: never half a bundle under the real name.
bundle="$build/$name.bundle"
rm -rf "$bundle.partial" "$bundle.dSYM.partial"
mkdir -p "$bundle.partial/Contents/MacOS" "$bundle.dSYM.partial/Contents/Resources/DWARF"
llvm-lipo-19 -create "${slices[@]}" -output "$bundle.partial/Contents/MacOS/$name"
sed -e "s/@NAME@/$name/g" -e "s/@VERSION@/$version/g" -e "s/@MIN_MACOS@/$min_macos/g" \
  "$root/tools/macos/Info.plist.in" >"$bundle.partial/Contents/Info.plist"
llvm-lipo-19 -create "${dwarf[@]}" -output "$bundle.dSYM.partial/Contents/Resources/DWARF/$name"
cp "$build/${architectures[0]}/slice/$name.dSYM/Contents/Info.plist" "$bundle.dSYM.partial/Contents/Info.plist"
rm -rf "$bundle" "$bundle.dSYM"
mv "$bundle.partial" "$bundle"
mv "$bundle.dSYM.partial" "$bundle.dSYM"
echo "macos/build: $bundle ($(stat -c %s "$bundle/Contents/MacOS/$name") bytes, ${architectures[*]})" >&2
