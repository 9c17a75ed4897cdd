#!/usr/bin/env bash
# Installs what is missing, builds the standalone app and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Only what building and running needs: the tests' frameworks and hosts stay
# out, and so do the test and benchmark programs.
"$root/scripts/install-deps.sh" run
TAMBORIX_CMAKE_ARGS="-DTAMBORIX_BUILD_TESTS=OFF -DTAMBORIX_BUILD_BENCHMARKS=OFF ${TAMBORIX_CMAKE_ARGS:-}" \
    "$root/scripts/build.sh" Tamborix_Standalone
exec "${TAMBORIX_BUILD_DIR:-$root/build}/Tamborix_artefacts/Release/Standalone/Tamborix" "$@"
