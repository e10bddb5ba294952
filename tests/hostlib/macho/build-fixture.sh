#!/usr/bin/env bash
# Builds one Mach-O test bundle with the macOS toolchain (Zig's compiler, headers and libSystem
# stub; LLVM's ld64.lld):  build-fixture.sh ZIG_DIR ARCH OUTPUT SOURCE [LINKER FLAG...]
set -euo pipefail
zig_dir=$1 arch=$2 output=$3 source=$4
shift 4
case "$arch" in
  x86_64) target=x86_64-macos.11.0 ;;
  arm64) target=aarch64-macos.11.0 ;;
  *) echo "build-fixture: unknown architecture $arch" >&2; exit 2 ;;
esac
work=$(mktemp -d "$output.XXXXXX")
trap 'rm -rf "$work"' EXIT
# ld64.lld looks for -lSystem as libSystem.tbd.
ln -s "$zig_dir/lib/libc/darwin/libSystem.11.tbd" "$work/libSystem.tbd"
"$zig_dir/zig" cc -target "$target" -O0 -fno-stack-protector -c "$source" -o "$work/fixture.o"
ld64.lld-19 -arch "$arch" -platform_version macos 11.0 11.0 -bundle "$work/fixture.o" \
  -L"$work" -lSystem "$@" -o "$work/fixture"
mv "$work/fixture" "$output"
