#!/usr/bin/env bash
# Builds the plugin and its benchmarks and runs every benchmark once (a few minutes on a
# 2-core machine with llvmpipe). The results replace bench/RESULTS.md and bench/results.json.
# Extra arguments go to qp-bench (e.g. --only inertia, --out DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${QP_BUILD_DIR:-$root/build}/linux"

bash "$root/tools/install-deps.sh" >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target qp-bench
"$build/bench/qp-bench" --out "$root/bench" "$@"
