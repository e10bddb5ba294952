#!/usr/bin/env bash
# Builds the plugin for Linux and Windows and runs every test: the Linux suite natively,
# the Windows suite (the real DLL, driven through plugMain) under wine64 + Xvfb.
# Installs what it needs first. Safe to run again; build trees live in ./build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QP_BUILD_DIR:-$root/build}"
jobs=$(nproc)
werror=OFF
[ "${CI:-}" = true ] && werror=ON

bash "$root/tools/install-deps.sh" >/dev/null

echo "== Linux build" >&2
cmake -S "$root" -B "$build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_WARNINGS_AS_ERRORS=$werror >/dev/null
cmake --build "$build/linux" -j"$jobs"

echo "== Windows build (mingw-w64)" >&2
bash "$root/tools/windows/build.sh" "$build/windows"

status=0
echo "== Linux tests" >&2
ctest --test-dir "$build/linux" --output-on-failure 2>&1 | tee "$build/linux-tests.log" || status=1
echo "== Windows tests (wine64)" >&2
ctest --test-dir "$build/windows" --output-on-failure 2>&1 | tee "$build/windows-tests.log" || status=1

# One closing line over both suites.
summary() { grep -Eo 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n1; }
total=0 failed=0
for log in "$build/linux-tests.log" "$build/windows-tests.log"; do
  line=$(summary "$log" || true)
  if [ -z "$line" ]; then status=1; echo "no test summary in $log" >&2; continue; fi
  f=$(echo "$line" | awk '{print $3}'); n=$(echo "$line" | awk '{print $NF}')
  total=$((total + n)); failed=$((failed + f))
done
echo "all suites: $((total - failed)) passed, $failed failed"
[ "$failed" = 0 ] || status=1
exit $status
