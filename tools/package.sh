#!/usr/bin/env bash
# Builds the release packages into dist/:
#   QelPapertwine-<version>-windows-x64.zip     QelPapertwine.dll and the user guide
#   QelPapertwine-<version>-linux-x86_64.tar.gz QelPapertwine.so and the user guide
#   QelPapertwine-<version>-macos.zip           QelPapertwine.bundle (universal) and the user guide
#   QelPapertwine-<version>-macos-dSYM.zip      its debug symbols, for crash reports (not for users)
#   SHA256SUMS
# from a committed tree only. It builds the three binaries, regenerates the parameter guide, and
# runs the host-level tests (the plugin driven through plugMain; the DLL under wine, the bundle's
# x86_64 slice through the Mach-O loader) and the macOS bundle's checks on the very files it packs.
# Nothing half-written is left in dist/ when it fails or is interrupted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build="${QP_BUILD_DIR:-$root/build}"

fail() { echo "package: $*" >&2; exit 1; }

[ -d .git ] || [ -f .git ] || fail "not a git checkout: packages are made from a commit"
if [ -n "$(git status --porcelain --untracked-files=normal)" ]; then
  git status --short >&2
  fail "the tree has uncommitted changes (above); commit or stash them first, so that the packages match a commit"
fi
version=$(sed -n 's/^project(QelPapertwine VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
commit=$(git rev-parse --short=12 HEAD)
# Every file in the archives gets the commit's time: the same commit gives the same archives.
stamp=$(git log -1 --format=%ct)

staging=$(mktemp -d "${TMPDIR:-/tmp}/qp-package.XXXXXXXX")
trap 'rm -rf "$staging"' EXIT

echo "== Building (Linux, Windows and macOS)" >&2
cache=$(bash tools/install-deps.sh --footage)
cmake -S . -B "$build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build/linux" -j"$(nproc)"
bash tools/windows/build.sh "$build/windows" >/dev/null
bash tools/macos/build.sh "$build/macos"

echo "== The parameter guide" >&2
bash tools/parameter-guide.sh "$build/linux"
if [ -n "$(git status --porcelain -- docs)" ]; then
  echo "package: note: the parameter guide changed (docs/); the packages carry the new one, commit it" >&2
fi

linux_name="QelPapertwine-$version-linux-x86_64"
windows_name="QelPapertwine-$version-windows-x64"
macos_name="QelPapertwine-$version-macos"
mkdir -p "$staging/$linux_name" "$staging/$windows_name" "$staging/$macos_name" "$staging/$macos_name-dSYM"
cp "$build/linux/QelPapertwine.so" "$staging/$linux_name/"
cp "$build/windows/QelPapertwine.dll" "$staging/$windows_name/"
cp -r "$build/macos/QelPapertwine.bundle" "$staging/$macos_name/"
cp -r "$build/macos/QelPapertwine.bundle.dSYM" "$staging/$macos_name-dSYM/"
for folder in "$staging/$linux_name" "$staging/$windows_name" "$staging/$macos_name"; do
  cp docs/user-guide.md "$folder/README.md"
  cp docs/parameters.md "$folder/parameters.md"
  mkdir -p "$folder/images"
  cp -r docs/images/parameters "$folder/images/parameters"
  # The person-matte model's notice and its licence (Debian's copy of the Apache-2.0 text).
  mkdir -p "$folder/licences"
  cp docs/third-party/person-matte-model.md "$folder/licences/person-matte-model.md"
  cp /usr/share/common-licenses/Apache-2.0 "$folder/licences/Apache-2.0.txt"
  echo "Qel Papertwine $version, commit $commit" >"$folder/VERSION.txt"
done
# What the Windows and macOS binaries carry inside them: GLEW, and on macOS LLVM's libc++ and
# libc++abi and Zig's compiler runtime.
for folder in "$staging/$windows_name" "$staging/$macos_name"; do
  cp "$cache/glew/LICENSE.txt" "$folder/licences/GLEW.txt"
done
cp "$cache/zig-0.11.0/lib/libcxx/LICENSE.TXT" "$staging/$macos_name/licences/libc++.txt"
cp "$cache/zig-0.11.0/lib/libcxxabi/LICENSE.TXT" "$staging/$macos_name/licences/libc++abi.txt"
cp "$cache/zig-0.11.0/LICENSE" "$staging/$macos_name/licences/zig-compiler-rt.txt"
echo "Qel Papertwine $version, commit $commit" >"$staging/$macos_name-dSYM/VERSION.txt"

echo "== Host-level tests on the packed binaries" >&2
if ! QP_PLUGIN="$staging/$linux_name/QelPapertwine.so" ctest --test-dir "$build/linux" -L host --output-on-failure \
    >"$staging/linux-host-tests.log" 2>&1; then
  tail -n 40 "$staging/linux-host-tests.log" >&2
  fail "host-level tests failed on the Linux binary; nothing was packed"
fi
if ! QP_PLUGIN="$staging/$windows_name/QelPapertwine.dll" ctest --test-dir "$build/windows" -L host --output-on-failure \
    >"$staging/windows-host-tests.log" 2>&1; then
  tail -n 40 "$staging/windows-host-tests.log" >&2
  fail "host-level tests failed on the Windows DLL; nothing was packed"
fi
# The bundle's x86_64 slice runs the same suite through the host library's Mach-O loader.
if ! QP_PLUGIN="$staging/$macos_name/QelPapertwine.bundle" ctest --test-dir "$build/linux" -L host --output-on-failure \
    >"$staging/macos-host-tests.log" 2>&1; then
  tail -n 40 "$staging/macos-host-tests.log" >&2
  fail "host-level tests failed on the macOS bundle; nothing was packed"
fi
stub=$(sed -n 's/^QP_MACOS_LIBSYSTEM_STUB:INTERNAL=//p' "$build/macos/x86_64/CMakeCache.txt")
if ! python3 tools/macos/check-bundle.py "$staging/$macos_name/QelPapertwine.bundle" --libsystem-stub "$stub" \
    --forbid "$root" --forbid "$build" --forbid "$HOME" >"$staging/macos-checks.log" 2>&1; then
  cat "$staging/macos-checks.log" >&2
  fail "the macOS bundle fails its checks; nothing was packed"
fi
grep -h 'tests passed' "$staging/linux-host-tests.log" "$staging/windows-host-tests.log" "$staging/macos-host-tests.log" >&2
echo "macOS bundle: every check passed" >&2

echo "== Archives" >&2
find "$staging/$linux_name" "$staging/$windows_name" "$staging/$macos_name" "$staging/$macos_name-dSYM" \
  -exec touch -h -d "@$stamp" {} +
tar -C "$staging" --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner -cf - "$linux_name" |
  gzip -9 -n >"$staging/$linux_name.tar.gz"
for zipped in "$windows_name" "$macos_name" "$macos_name-dSYM"; do
  ( cd "$staging" && find "$zipped" -print | LC_ALL=C sort | zip -q -X -9 "$zipped.zip" -@ )
done
( cd "$staging" && sha256sum "$linux_name.tar.gz" "$windows_name.zip" "$macos_name.zip" "$macos_name-dSYM.zip" >SHA256SUMS )

mkdir -p dist
for file in "$linux_name.tar.gz" "$windows_name.zip" "$macos_name.zip" "$macos_name-dSYM.zip" SHA256SUMS; do
  mv "$staging/$file" "dist/$file.partial"
  mv "dist/$file.partial" "dist/$file"
done
echo "package: wrote dist/$linux_name.tar.gz, dist/$windows_name.zip, dist/$macos_name.zip (and its -dSYM.zip) and dist/SHA256SUMS (commit $commit)" >&2
