#!/usr/bin/env bash
# The standalone app asked to quit by the system keeps the user's edits: for
# each of SIGTERM (a logout, a shutdown, a process manager), SIGINT (Ctrl+C in
# its terminal) and SIGHUP (its terminal closed), the app is started on a
# virtual display, steps are clicked with the real pointer, the signal is
# sent, and the app must exit with 0 and come back at its next start showing
# exactly the edited window.
#
#   scripts/check-standalone-quit-signals.sh [APP]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}
app=${1:-$build_dir/Tamborix_artefacts/Release/Standalone/Tamborix}
shot_dir=${TAMBORIX_SCREENSHOT_DIR:-$build_dir/quit-signal-shots}
# shellcheck source=SCRIPTDIR/lib/standalone-on-xvfb.sh
. "$root/scripts/lib/standalone-on-xvfb.sh"

# The editor's size at scale 1, and where its step buttons lie in it.
editor_width=956
editor_height=290

fail() {
  echo "standalone quit signals: $*"
  exit 1
}

# The pointer off the window, long enough for a tooltip and hover to go.
move_pointer_away() {
  DISPLAY="$display" xdotool mousemove 0 0
  sleep 1.5
}

shoot() {
  move_pointer_away
  DISPLAY="$display" import -window "$window_id" "$1"
}

# Clicks step button STEP of the selected track. The editor fills the window
# but for the wrapper's title bar above it and an equal border at each side
# and below.
click_step() {
  local step=$1 x y w h border
  read -r x y w h < <(window_geometry)
  border=$(((w - editor_width) / 2))
  local step_x=$((x + border + 20 + 40 * step + 10 * (step / 4) + 18))
  local step_y=$((y + h - border - editor_height + 230 + 20))
  DISPLAY="$display" xdotool mousemove --sync "$step_x" "$step_y" click 1
  sleep 0.3
}

# Waits up to ten seconds for the app to end and sets $exit_status.
wait_for_exit() {
  exit_status=""
  wait_until_gone "$app_pid" 100 || return 1
  set +e
  wait "$app_pid"
  exit_status=$?
  set -e
  app_pid=""
}

# Pixels that differ by more than a few levels. Parts of the window repainted
# alone (a clicked button, a knob under the passing pointer) blend a few edge
# pixels differently from a whole window's painting, so the same window may
# differ in some tens of pixels; the three steps clicked change thousands.
differing_pixels() {
  compare -metric AE -fuzz 5% "$1" "$2" null: 2>&1 || true
}
same_window_at_most=50
edit_at_least=1000

mkdir -p "$shot_dir"
start_virtual_display 1280x800x24

for signal in TERM INT HUP; do
  test_home=$(mktemp -d)
  start_standalone "$app" "$test_home"
  sleep 1
  shoot "$shot_dir/$signal-before.png"

  # The demo pattern plays the first track on steps 1, 5, 9 and 13: take the
  # first away and add the second and third.
  for step in 0 1 2; do
    click_step "$step"
  done
  shoot "$shot_dir/$signal-edited.png"
  changed=$(differing_pixels "$shot_dir/$signal-before.png" "$shot_dir/$signal-edited.png")
  [ "$changed" -ge "$edit_at_least" ] || fail "the clicks on the steps changed only $changed pixels"

  kill -s "$signal" "$app_pid"
  wait_for_exit || fail "SIG$signal did not make the app quit within ten seconds"
  [ "$exit_status" = 0 ] || fail "after SIG$signal the app exited with $exit_status: $(cat "$test_home/app.log")"

  start_standalone "$app" "$test_home"
  sleep 1
  shoot "$shot_dir/$signal-restarted.png"
  differing=$(differing_pixels "$shot_dir/$signal-edited.png" "$shot_dir/$signal-restarted.png")
  [ "$differing" -le "$same_window_at_most" ] ||
    fail "after SIG$signal the next start shows $differing pixels other than the edited window (see $shot_dir)"
  echo "standalone quit signals: SIG$signal saved the edits and exited with 0"

  stop_standalone
  rm -rf "$test_home"
  test_home=""
done
echo "standalone quit signals: passed; screenshots in $shot_dir"
