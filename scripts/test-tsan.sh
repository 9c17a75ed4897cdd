#!/usr/bin/env bash
# Builds the engine's tests with ThreadSanitizer into build-tsan/ and runs
# them. Any data race TSan reports fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Presets are looked up in the current folder.
cd "$root"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --parallel "$(nproc)"

test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" \
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    "$root/build-tsan/tests/TamborixEngineTests" --gtest_brief=1
