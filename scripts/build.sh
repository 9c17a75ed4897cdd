#!/usr/bin/env bash
# Configures and builds into build/ (or $TAMBORIX_BUILD_DIR). Extra arguments
# are build targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}

# Tests and benchmarks are built unless the caller says otherwise (run.sh does).
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTAMBORIX_BUILD_TESTS=ON \
    -DTAMBORIX_BUILD_BENCHMARKS=ON ${TAMBORIX_CMAKE_ARGS:-} >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
