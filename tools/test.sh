#!/usr/bin/env bash
# Builds the plugin for Linux, Windows and macOS and runs every test: the Linux suite natively,
# the Windows suite (the real DLL, driven through plugMain) under wine64 + Xvfb, the macOS
# bundle's checks (tools/macos/check.sh), and the Linux suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), followed by a bounded libFuzzer run of plugMain. Installs
# what it needs first. Safe to run again; build trees live in ./build. QP_FUZZ_SECONDS sets the
# fuzzing time (90 s; 0 skips it), QP_TEST_JOBS how many test programs run at once (one a core,
# at most 8).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QP_BUILD_DIR:-$root/build}"
jobs=$(nproc)
# Test programs side by side, one a core (at most 8: a sanitized GL case holds half a GiB): most
# of a GL case is its own set-up (a context, the plugin, its programs compiled on one thread),
# which leaves the other cores idle.
test_jobs="${QP_TEST_JOBS:-$((jobs < 8 ? jobs : 8))}"
werror=OFF
[ "${CI:-}" = true ] && werror=ON

# The footage is for the render of the macOS bundle against the .so (below).
cache=$(bash "$root/tools/install-deps.sh" --footage | tail -n1)

echo "== Linux build" >&2
cmake -S "$root" -B "$build/linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQP_WARNINGS_AS_ERRORS=$werror >/dev/null
cmake --build "$build/linux" -j"$jobs"

echo "== Windows build (mingw-w64)" >&2
bash "$root/tools/windows/build.sh" "$build/windows"

echo "== macOS build (Zig, ld64.lld): QelPapertwine.bundle" >&2
bash "$root/tools/macos/build.sh" "$build/macos"

# Mesa's compiled shaders kept for this run only, in a folder of its own: a program compiled by
# one test is looked up by the next, and no run starts with what an earlier one (or another
# program of this user) left there.
export MESA_SHADER_CACHE_DIR="$build/mesa-shader-cache"
rm -rf "$MESA_SHADER_CACHE_DIR"

status=0
# The shipped binaries built a second time from another folder must come out byte for byte the
# same. Counted with the suites below, one test per platform.
echo "== Reproducible builds (the plugin alone, a second time)" >&2
reproducible_failed=0
reproducible_platforms=(linux windows macos)
for platform in "${reproducible_platforms[@]}"; do
  if ! bash "$root/tools/check-reproducible.sh" "$platform" "$build/$platform"; then
    reproducible_failed=$((reproducible_failed + 1))
    status=1
  fi
done

echo "== Linux tests" >&2
ctest --test-dir "$build/linux" -j"$test_jobs" --output-on-failure 2>&1 | tee "$build/linux-tests.log" || status=1
echo "== Windows tests (wine64)" >&2
ctest --test-dir "$build/windows" --output-on-failure 2>&1 | tee "$build/windows-tests.log" || status=1
# The macOS bundle, checked without a Mac: its files as macOS reads them, and the checker's own
# test on copies of it made wrong one way each.
echo "== macOS bundle checks" >&2
bash "$root/tools/macos/check.sh" "$build/macos" 2>&1 | tee "$build/macos-checks.log" || status=1
# The bundle's x86_64 slice run by the host library's Mach-O loader, as wine runs the DLL: the
# Linux tree's host-level tests on it, and its plugin information and a render of real footage,
# which must match the .so's.
echo "== macOS bundle tests (the x86_64 slice through the Mach-O loader)" >&2
QP_PLUGIN="$build/macos/QelPapertwine.bundle" ctest --test-dir "$build/linux" -L host -j"$test_jobs" --output-on-failure 2>&1 |
  tee "$build/macos-tests.log" || status=1
bundle_render_failed=0
if ! bash "$root/tests/tools/bundle-matches-so-test.sh" "$build/linux" "$build/macos/QelPapertwine.bundle" \
    "$cache/footage" "$build/macos-render"; then
  bundle_render_failed=1
  status=1
fi

# Mesa and LLVM keep allocations for the life of the process; only our own leaks count.
export LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0"
# intercept_tls_get_addr=0: clang 14's runtime can take a malloc'd block for an old glibc's
# dynamic-TLS header and its leak checker's tracer then dies at exit ("Tracer caught signal 11")
# after a test has passed, now and then; the plugin's GL libraries use dynamic TLS.
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The plugin's process-wide state is never destroyed; a library unmapped before the leak check
# would leave it unreachable. Kept mapped, it is reachable, and real leaks keep readable stacks.
export QP_HOSTLIB_KEEP_LOADED=1
# The sanitizer tree: clang, the runtime as a shared library (the plugin links with
# --no-undefined, so its sanitizer symbols must resolve against a library), found through rpath.
# "function" is left out: a host calls plugMain through its own declaration of the entry point,
# a different C++ type of the same C signature, which is the whole point of a plugin ABI.
# fuzzer-no-link gives the fuzzer coverage of the plugin itself, not only of the fuzz target.
echo "== Linux build with AddressSanitizer + UndefinedBehaviorSanitizer (clang)" >&2
asan_runtime_dir=$(dirname "$(clang -print-file-name=libclang_rt.asan-x86_64.so)")
sanitize="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=function -fno-sanitize-recover=all"
sanitize="$sanitize -fno-omit-frame-pointer -shared-libasan"
cmake -S "$root" -B "$build/linux-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize -Wl,-rpath,$asan_runtime_dir" \
  -DCMAKE_SHARED_LINKER_FLAGS="$sanitize -Wl,-rpath,$asan_runtime_dir" \
  -DCMAKE_MODULE_LINKER_FLAGS="$sanitize -Wl,-rpath,$asan_runtime_dir" \
  -DQP_BUILD_TOOLS=OFF -DQP_BUILD_BENCH=OFF -DQP_FUZZ=ON -DQP_WARNINGS_AS_ERRORS=$werror >/dev/null
cmake --build "$build/linux-asan" -j"$jobs"
echo "== Linux tests under AddressSanitizer + UndefinedBehaviorSanitizer" >&2
ctest --test-dir "$build/linux-asan" -j"$test_jobs" --output-on-failure 2>&1 | tee "$build/linux-asan-tests.log" || status=1

# plugMain fuzzed for a bounded time, from a copy of the corpus (new inputs stay in the build
# tree). A failure leaves its input in fuzz-artifacts: add it to tests/fuzz/regressions.
fuzz_seconds="${QP_FUZZ_SECONDS:-90}"
fuzz_failed=0
if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== plugMain fuzzing for ${fuzz_seconds} s" >&2
  fuzz_dir="$build/linux-asan/fuzz-run"
  rm -rf "$fuzz_dir" && mkdir -p "$fuzz_dir/corpus" "$fuzz_dir/artifacts"
  cp "$root"/tests/fuzz/corpus/* "$fuzz_dir/corpus/"
  # libFuzzer links the C++ library ahead of the shared sanitizer runtime, which must come first.
  if ! env -u FX_DEMO_CLOCK -u FX_PASS_TIMES -u FX_PERF LD_PRELOAD="$asan_runtime_dir/libclang_rt.asan-x86_64.so" \
      "$build/linux-asan/tests/fuzz/qp_plugmain_fuzzer" \
      -max_total_time="$fuzz_seconds" -max_len=512 -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$fuzz_dir/artifacts/" "$fuzz_dir/corpus" >"$build/linux-fuzz.log" 2>&1; then
    fuzz_failed=1
    status=1
    tail -n 60 "$build/linux-fuzz.log" >&2
    echo "fuzzing found a failure: $(ls "$fuzz_dir/artifacts")" >&2
  else
    grep -E '^stat::number_of_executed_units|^Done' "$build/linux-fuzz.log" >&2 || true
  fi
fi

# One closing line over every suite.
summary() { grep -Eo 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -n1; }
total=0 failed=0
suite_logs=("$build/linux-tests.log" "$build/windows-tests.log" "$build/macos-checks.log" "$build/macos-tests.log"
  "$build/linux-asan-tests.log")
for log in "${suite_logs[@]}"; do
  line=$(summary "$log" || true)
  if [ -z "$line" ]; then status=1; echo "no test summary in $log" >&2; continue; fi
  f=$(echo "$line" | awk '{print $3}'); n=$(echo "$line" | awk '{print $NF}')
  total=$((total + n)); failed=$((failed + f))
done
total=$((total + ${#reproducible_platforms[@]})); failed=$((failed + reproducible_failed))
# The bundle against the .so (information and render) counts as one test.
total=$((total + 1)); failed=$((failed + bundle_render_failed))
# The fuzzing run counts as one test.
if [ "$fuzz_seconds" -gt 0 ]; then
  total=$((total + 1)); failed=$((failed + fuzz_failed))
fi
echo "all suites: $((total - failed)) passed, $failed failed"
[ "$failed" = 0 ] || status=1
exit $status
