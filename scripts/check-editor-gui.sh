#!/usr/bin/env bash
# Runs the editor in a real window on a virtual X display, drives it with the
# real pointer (xdotool) and keeps screenshots of each stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}
shot_dir=${TAMBORIX_SCREENSHOT_DIR:-$build_dir/editor-gui-shots}
test_home=$(mktemp -d)
xvfb_pid=""

cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$test_home"
}
trap cleanup EXIT

display=":$((100 + RANDOM % 800))"
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 40); do
  DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.25
done

mkdir -p "$shot_dir"
log="$test_home/gui.log"
HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" DISPLAY="$display" TAMBORIX_GUI_SHOT_DIR="$shot_dir" \
  "$build_dir/tests/TamborixTests" --gtest_filter='EditorRealWindow.*' 2>&1 | tee "$log"

# A skipped run proves nothing: the test must have run and passed.
grep -q '^\[       OK \] EditorRealWindow\.' "$log" || { echo "editor gui: the real-window test did not run"; exit 1; }
echo "editor gui: passed; screenshots in $shot_dir"
