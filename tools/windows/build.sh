#!/usr/bin/env bash
# Cross-builds the Windows x64 tree with mingw-w64: QelPapertwine.dll, the tools and the test
# programs (run them with `ctest --test-dir <build-dir>`, which starts each under wine).
#
#   tools/windows/build.sh <build-dir> [extra cmake configure arguments…]
#
# Release by default (pass -DCMAKE_BUILD_TYPE=… to change); warnings are errors when CI=true.
# Needs tools/install-deps.sh to have run (mingw-w64, wine, GLEW's source).
set -euo pipefail

if [ "$#" -lt 1 ]; then
  echo "usage: $0 <build-dir> [cmake arguments…]" >&2
  exit 2
fi
build=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
toolchain="$root/cmake/toolchain-mingw-w64-x86_64.cmake"

# CMake keeps the compiler of the first configure: a tree made for Linux cannot be reused.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_TOOLCHAIN_FILE:' "$build/CMakeCache.txt"; then
  echo "windows/build: $build was configured without the mingw toolchain; use another folder" >&2
  exit 2
fi

werror=OFF
[ "${CI:-}" = true ] && werror=ON

cmake -S "$root" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DQP_WARNINGS_AS_ERRORS="$werror" \
  "$@"
cmake --build "$build" -j"$(nproc)"

# The one binary that ships: it must load on a clean Windows and show only the FFGL entry points.
bash "$root/tools/windows/check-dll-exports.sh" "$build/QelPapertwine.dll"
