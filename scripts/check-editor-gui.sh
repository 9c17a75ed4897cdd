#!/usr/bin/env bash
# Runs the editor in a real window on a virtual X display, drives it with the
# real pointer (xdotool) and keeps screenshots of each stage; then the
# standalone app's window scale (scripts/check-standalone-scale.sh).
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
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 40); do
  DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.25
done

# JUCE looks these atoms up without creating them, expecting a window manager
# to have done so; with none, it would send X requests naming atom 0 and die.
# Naming each once as a root property creates it (-noreset keeps it).
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
  _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_STATE \
  _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_MOVERESIZE _NET_FRAME_EXTENTS _NET_WORKAREA \
  _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS; do
  DISPLAY="$display" xprop -root -f "$atom" 8s -set "$atom" x
  DISPLAY="$display" xprop -root -remove "$atom"
done

mkdir -p "$shot_dir"
log="$test_home/gui.log"
HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" DISPLAY="$display" TAMBORIX_GUI_SHOT_DIR="$shot_dir" \
  "$build_dir/tests/TamborixTests" --gtest_filter='EditorRealWindow.*:EditorInAppWindow.*:AboutBoxInRealWindow.*:PatternMenuOnScreen.*:MenusOnScreen.*' 2>&1 | tee "$log"

# A skipped run proves nothing: the test must have run and passed.
grep -q '^\[       OK \] EditorRealWindow\.' "$log" || { echo "editor gui: the real-window test did not run"; exit 1; }
grep -q '^\[       OK \] EditorInAppWindow\.' "$log" || { echo "editor gui: the closed-menu repaint tests did not run"; exit 1; }
grep -q '^\[       OK \] AboutBoxInRealWindow\.' "$log" || { echo "editor gui: the About box real-window test did not run"; exit 1; }
grep -q '^\[       OK \] PatternMenuOnScreen\.' "$log" || { echo "editor gui: the on-screen confirmation-box tests did not run"; exit 1; }
grep -q '^\[       OK \] MenusOnScreen\.' "$log" || { echo "editor gui: the on-screen menu tests did not run"; exit 1; }
# The standalone app's own window: fitting itself around the editor at start-up
# stores no scale, the user's corner drag does.
TAMBORIX_BUILD_DIR="$build_dir" "$root/scripts/check-standalone-scale.sh"

echo "editor gui: passed; screenshots in $shot_dir"
