#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh"

# Tests never touch the real user's settings: give them a home of their own.
test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT
HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" \
    ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)"

# The install target, copying both bundles into a throw-away home.
TAMBORIX_BUILD_DIR="$build_dir" "$root/scripts/check-install-plugins.sh"

# The editor in a real window on a virtual display, driven by the real pointer.
TAMBORIX_BUILD_DIR="$build_dir" "$root/scripts/check-editor-gui.sh"

# The standalone app, edited, then asked to quit by each of the system's signals.
TAMBORIX_BUILD_DIR="$build_dir" "$root/scripts/check-standalone-quit-signals.sh"

# The plugin in real hosts: its LV2 description, jalv on JACK, Ardour 7.
TAMBORIX_BUILD_DIR="$build_dir" "$root/scripts/check-lv2-bundle.sh" "$build_dir/Tamborix_artefacts/Release/LV2/Tamborix.lv2"
TAMBORIX_BUILD_DIR="$build_dir" "$root/scripts/check-jalv.sh"
TAMBORIX_BUILD_DIR="$build_dir" "$root/scripts/check-ardour.sh"

# The engine's tests once more, built with ThreadSanitizer in build-tsan/, and
# again with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
"$root/scripts/test-tsan.sh"
"$root/scripts/test-asan.sh"

"$root/scripts/smoke-standalone.sh" "$build_dir/Tamborix_artefacts/Release/Standalone/Tamborix"
