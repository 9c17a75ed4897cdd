#!/usr/bin/env bash
# Measures what the idle window costs: the standalone app on a virtual display,
# transport stopped, nothing touched, and its share of one core (user + system
# time from /proc) over a stretch of wall-clock time after a short settle.
# A measurement to read, not a test: it fails only when the app cannot run.
#
#   scripts/measure-editor-idle.sh [APP]   (TAMBORIX_IDLE_SECONDS, default 20)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}
app=${1:-$build_dir/Tamborix_artefacts/Release/Standalone/Tamborix}
seconds=${TAMBORIX_IDLE_SECONDS:-20}
settle_seconds=3
# shellcheck source=SCRIPTDIR/lib/standalone-on-xvfb.sh
. "$root/scripts/lib/standalone-on-xvfb.sh"

test_home=$(mktemp -d)
cleanup() {
  stop_standalone_and_display
  rm -rf "$test_home"
}
trap cleanup EXIT

# User plus system time of a process, in clock ticks. The name in field 2 may
# hold blanks, so count the fields after its closing parenthesis.
cpu_ticks() {
  sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'
}

start_virtual_display 1280x800x24
start_standalone "$app" "$test_home"
# Keep the pointer off the window: hovering and tooltips are not idle.
DISPLAY="$display" xdotool mousemove 0 0
sleep "$settle_seconds"

ticks_before=$(cpu_ticks "$app_pid")
start=$(date +%s.%N)
sleep "$seconds"
ticks_after=$(cpu_ticks "$app_pid")
end=$(date +%s.%N)

awk -v ticks=$((ticks_after - ticks_before)) -v hz="$(getconf CLK_TCK)" -v start="$start" -v end="$end" \
  'BEGIN { printf "idle editor: %.2f %% of one core over %.1f s\n", 100 * ticks / hz / (end - start), end - start }'
