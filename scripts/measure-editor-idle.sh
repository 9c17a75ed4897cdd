#!/usr/bin/env bash
# Measures what the idle window costs: the standalone app on a virtual display,
# transport stopped, nothing touched, and its share of one core (user + system
# time from /proc) over a stretch of wall-clock time after a short settle.
# A measurement to read, not a test: it fails only when the app cannot run.
#
#   scripts/measure-editor-idle.sh [APP]   (TAMBORIX_IDLE_SECONDS, default 20)
#
# JUCE wakes the window at the display's refresh rate (its vblank timer), and
# at 100 Hz when the display reports none, as Xvfb does. A desktop reports the
# rate of its mode, commonly 60 Hz, so the virtual display gets the standard
# 60 Hz mode for its size, and the work-area hint that a window manager sets
# and without which JUCE does not read the modes. TAMBORIX_IDLE_REFRESH=none
# measures on the display as Xvfb brings it up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}
app=${1:-$build_dir/Tamborix_artefacts/Release/Standalone/Tamborix}
seconds=${TAMBORIX_IDLE_SECONDS:-20}
refresh=${TAMBORIX_IDLE_REFRESH:-60}
settle_seconds=3
# shellcheck source=SCRIPTDIR/lib/standalone-on-xvfb.sh
. "$root/scripts/lib/standalone-on-xvfb.sh"

test_home=$(mktemp -d)

# User plus system time of a process, in clock ticks. The name in field 2 may
# hold blanks, so count the fields after its closing parenthesis.
cpu_ticks() {
  sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'
}

# How often the message thread (the one whose id is the process's) went to
# sleep of its own accord: about once per wake-up, as it sleeps between them.
message_thread_switches() {
  awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$1/status"
}

# The rate of the mode in force as RandR reports it (0.00 for none), and the
# rate JUCE's vblank timer takes from it: rounded, and 100 Hz for none.
print_refresh_rate() {
  DISPLAY="$display" xrandr | awk '{for (i = 2; i <= NF; i++) if ($i ~ /\*/) {sub(/[*+]+$/, "", $i); rate = $i}}
    END {vblank = sprintf ("%.0f", rate); if (vblank == 0) vblank = 100
         printf "display refresh rate: %s Hz, so the vblank timer of JUCE runs at %d Hz\n", rate, vblank}'
}

# The CVT timings of 1280 x 800 at 60 Hz (59.81 Hz), as `cvt 1280 800 60` gives them.
use_60_hz_mode() {
  local mode=1280x800_60.00
  DISPLAY="$display" xrandr --newmode "$mode" 83.50 1280 1352 1480 1680 800 803 809 831 -hsync +vsync
  DISPLAY="$display" xrandr --addmode screen "$mode"
  DISPLAY="$display" xrandr --output screen --mode "$mode"
  DISPLAY="$display" xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA 0,0,1280,800
}

case $refresh in
  60)
    # Without -noreset the server forgets the mode when xrandr, its only client, leaves.
    start_virtual_display 1280x800x24 -noreset
    use_60_hz_mode
    ;;
  none)
    start_virtual_display 1280x800x24
    ;;
  *)
    echo "TAMBORIX_IDLE_REFRESH is 60 or none, not '$refresh'" >&2
    exit 2
    ;;
esac
print_refresh_rate

start_standalone "$app" "$test_home"
# Keep the pointer off the window: hovering and tooltips are not idle.
DISPLAY="$display" xdotool mousemove 0 0
sleep "$settle_seconds"

ticks_before=$(cpu_ticks "$app_pid")
switches_before=$(message_thread_switches "$app_pid")
start=$(date +%s.%N)
sleep "$seconds"
ticks_after=$(cpu_ticks "$app_pid")
switches_after=$(message_thread_switches "$app_pid")
end=$(date +%s.%N)

awk -v switches=$((switches_after - switches_before)) -v start="$start" -v end="$end" \
  'BEGIN { printf "message thread: %.0f wake-ups a second\n", switches / (end - start) }'
awk -v ticks=$((ticks_after - ticks_before)) -v hz="$(getconf CLK_TCK)" -v start="$start" -v end="$end" \
  'BEGIN { printf "idle editor: %.2f %% of one core over %.1f s\n", 100 * ticks / hz / (end - start), end - start }'
