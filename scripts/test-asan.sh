#!/usr/bin/env bash
# Builds the engine's tests and the fuzz targets with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/, runs the tests and replays the
# fuzz corpus kept in tests/fuzz/corpus through each target. An out-of-bounds
# access, a leak, any undefined behaviour or a broken invariant fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Presets are looked up in the current folder.
cd "$root"
cmake --preset asan >/dev/null
cmake --build --preset asan --parallel "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1 abort_on_error=0 strict_string_checks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1 ${UBSAN_OPTIONS:-}"

test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" \
    "$root/build-asan/tests/TamborixEngineTests" --gtest_brief=1

# Each target makes a home of its own for the files it touches.
for corpus in "$root"/tests/fuzz/corpus/*/; do
    target=$(basename "$corpus")
    echo "fuzz corpus: $target"
    "$root/build-asan/tests/fuzz/$target" "$corpus"
done
