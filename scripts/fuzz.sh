#!/usr/bin/env bash
# Runs a fuzzing campaign on one target with libFuzzer, AddressSanitizer and
# UBSan, built by clang into build-fuzz/:
#
#     ./scripts/fuzz.sh FuzzStateRestore 600
#
# Targets: FuzzStateRestore, FuzzMidiMapReader, FuzzThemeReader,
# FuzzSettingsFile. The campaign starts from the corpus kept in
# tests/fuzz/corpus/<target> and collects what it finds in
# build-fuzz/corpus/<target>; an input that breaks an invariant, crashes or
# hangs is written to build-fuzz/findings/<target>/. Extra libFuzzer options go
# in TAMBORIX_FUZZ_ARGS (for example "-jobs=4 -workers=4").
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: fuzz.sh TARGET SECONDS}
seconds=${2:?usage: fuzz.sh TARGET SECONDS}

"$root/scripts/install-deps.sh"

cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "$target" --parallel "$(nproc)"

seeds="$root/tests/fuzz/corpus/$target"
found="$root/build-fuzz/corpus/$target"
findings="$root/build-fuzz/findings/$target"
mkdir -p "$found" "$findings"

dictionary=()
[ "$target" = FuzzStateRestore ] || dictionary=(-dict="$root/tests/fuzz/xml.dict")

# shellcheck disable=SC2086 # the extra options are meant to split
"$root/build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "${dictionary[@]}" ${TAMBORIX_FUZZ_ARGS:-} \
    "$found" "$seeds"
