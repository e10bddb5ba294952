#!/usr/bin/env bash
# Links one architecture's slice of the macOS bundle with LLVM's ld64.lld (called by the build,
# cmake/MacOSSlice.cmake, from the build tree):
#
#   link-slice.sh <arch> <min-macos> <output> <exported-symbols-file> <libSystem.tbd> <inputs…>
#
# An MH_BUNDLE exporting only the listed symbols, every symbol resolved at link time (lld's
# default), libSystem its only dylib. The linked image keeps its local symbols and debug map
# (which dsymutil follows only through named functions) long enough for dsymutil to write
# <output>.dSYM, then loses both; llvm-strip signs the arm64 slice again (ad hoc), as the
# linker did.
set -euo pipefail
if [ "$#" -lt 6 ]; then
  echo "usage: link-slice.sh <arch> <min-macos> <output> <exported-symbols-file> <libSystem.tbd> <inputs…>" >&2
  exit 2
fi
arch=$1 min=$2 output=$3 exports=$4 libsystem=$5
shift 5

# Linked under its own name (dsymutil names the debug file after it) in a folder of its own.
work="$output.linking"
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
linked="$work/$(basename "$output")"
# Object paths in the debug map relative to the build tree, and no archive dates: the same
# sources in another folder give the same image, and so the same UUID.
ZERO_AR_DATE=1 ld64.lld-19 -arch "$arch" -platform_version macos "$min" "$min" -bundle \
  -exported_symbols_list "$exports" -dead_strip -oso_prefix "$PWD/" \
  -o "$linked" "$@" "$libsystem"
dsymutil-19 -o "$work/debug.dSYM" "$linked"
llvm-strip-19 -x -S "$linked"
rm -rf "$output.dSYM" && mv "$work/debug.dSYM" "$output.dSYM"
mv -f "$linked" "$output"
