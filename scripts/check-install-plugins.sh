#!/usr/bin/env bash
# Builds the install-plugins target with a throw-away home, over an older copy
# of each bundle holding a file the build does not make, and checks that both
# bundles arrived whole, that the old files are gone and that the target said
# where it installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}
artefacts="$build_dir/Tamborix_artefacts/Release"
test_home=$(mktemp -d)
trap 'rm -rf "$test_home"' EXIT

fail() { echo "install-plugins: $*"; exit 1; }

for bundle in .lv2/Tamborix.lv2 .vst3/Tamborix.vst3; do
  mkdir -p "$test_home/$bundle"
  echo "left from an older build" >"$test_home/$bundle/stale.ttl"
done

HOME="$test_home" cmake --build "$build_dir" --target install-plugins >"$test_home/log" 2>&1 ||
  { cat "$test_home/log"; fail "the target failed"; }

lv2="$test_home/.lv2/Tamborix.lv2"
vst3="$test_home/.vst3/Tamborix.vst3"
[ -f "$lv2/manifest.ttl" ] || fail "no manifest.ttl in $lv2"
[ -f "$lv2/libTamborix.so" ] || fail "no libTamborix.so in $lv2"
compgen -G "$vst3/Contents/*-linux/Tamborix.so" >/dev/null || fail "no Contents/<arch>-linux/Tamborix.so in $vst3"
# Whole and nothing more: the same files with the same bytes as the build's.
diff -r "$artefacts/LV2/Tamborix.lv2" "$lv2" || fail "the installed LV2 bundle differs from the built one"
diff -r "$artefacts/VST3/Tamborix.vst3" "$vst3" || fail "the installed VST3 bundle differs from the built one"

for place in "$lv2" "$vst3"; do
  grep -qF "Installed $(basename "$place") into $place" "$test_home/log" ||
    { cat "$test_home/log"; fail "the target did not say it installed into $place"; }
done

echo "install-plugins: both bundles installed whole into a throw-away home"
