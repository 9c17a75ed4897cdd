#!/usr/bin/env bash
# Installs what is missing, builds the standalone app and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" Tamborix_Standalone
exec "${TAMBORIX_BUILD_DIR:-$root/build}/Tamborix_artefacts/Release/Standalone/Tamborix" "$@"
