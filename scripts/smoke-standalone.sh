#!/usr/bin/env bash
# Starts the standalone app under a virtual display, checks that it comes up
# and stays up, and keeps two screenshots: the whole screen and the window
# alone (tamborix-window.png, the picture in the README; see there).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=$1
shot_dir=${TAMBORIX_SCREENSHOT_DIR:-$(dirname "$app")}
# shellcheck source=SCRIPTDIR/lib/standalone-on-xvfb.sh
. "$root/scripts/lib/standalone-on-xvfb.sh"

test_home=$(mktemp -d)

start_virtual_display 1280x800x24
start_standalone "$app" "$test_home" || { echo "smoke: the standalone app did not show its window"; exit 1; }

# The pointer starts in the middle of the screen, over the window: move it off,
# so the pictures show no hover and no tooltip.
DISPLAY="$display" xdotool mousemove 0 0
sleep 2
kill -0 "$app_pid" 2>/dev/null || { echo "smoke: the standalone app died after starting"; cat "$test_home/app.log"; exit 1; }

mkdir -p "$shot_dir"
DISPLAY="$display" import -window root "$shot_dir/standalone-smoke.png" 2>/dev/null || true
DISPLAY="$display" import -window "$window_id" -strip "$shot_dir/tamborix-window.png" 2>/dev/null || true
echo "smoke: standalone app started and showed its window"
