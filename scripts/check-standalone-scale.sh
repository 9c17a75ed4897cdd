#!/usr/bin/env bash
# The standalone app with a stored window scale that its limits and ratio do not
# allow as it is (0.5 is below the smallest window, 2.0 above the largest): the
# window opens at the nearest allowed size and the settings file stays as it
# was, while dragging the window's corner stores the scale of the new size.
#
#   scripts/check-standalone-scale.sh [APP]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}
app=${1:-$build_dir/Tamborix_artefacts/Release/Standalone/Tamborix}
# shellcheck source=SCRIPTDIR/lib/standalone-on-xvfb.sh
. "$root/scripts/lib/standalone-on-xvfb.sh"

fail() {
  echo "standalone scale: $*"
  exit 1
}

write_settings() {
  mkdir -p "$test_home/Tamborix"
  printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<PROPERTIES>\r\n  <VALUE name="uiScale" val="%s"/>\r\n</PROPERTIES>\r\n' \
    "$1" >"$test_home/Tamborix/Tamborix.settings"
}

stored_scale() {
  sed -n 's/.*name="uiScale" val="\([^"]*\)".*/\1/p' "$test_home/Tamborix/Tamborix.settings"
}

window_width() {
  window_geometry | awk '{print $3}'
}

# Drags the window's bottom right corner by DX, DY, in one xdotool run (the
# server lets go of a button that xdotool holds when xdotool exits).
drag_corner() {
  local dx=$1 dy=$2 x y w h
  read -r x y w h < <(window_geometry)
  local from_x=$((x + w - 8)) from_y=$((y + h - 8)) command
  command="mousemove --sync $from_x $from_y mousedown 1"
  for step in 1 2 3 4 5 6; do
    command+=" sleep 0.1 mousemove --sync $((from_x + dx * step / 6)) $((from_y + dy * step / 6))"
  done
  # shellcheck disable=SC2086
  DISPLAY="$display" xdotool $command sleep 0.1 mouseup 1
  sleep 1
}

# The window's own frame around the editor is the same before and after a
# drag, so the stored scales of two sizes differ by the widths' difference.
check_drags_store_the_scale() {
  local dx=$1 first_width first_scale second_width second_scale
  drag_corner "$dx" "$((dx * 290 / 956))"
  first_width=$(window_width)
  first_scale=$(stored_scale)
  drag_corner "$((dx / 2))" "$((dx * 145 / 956))"
  second_width=$(window_width)
  second_scale=$(stored_scale)
  [ "$first_width" != "$second_width" ] || fail "the corner drag did not resize the window"
  awk -v w1="$first_width" -v s1="$first_scale" -v w2="$second_width" -v s2="$second_scale" \
    'BEGIN { d = (s2 - s1) * 956 - (w2 - w1); exit !(d < 0.01 && d > -0.01) }' ||
    fail "widths $first_width and $second_width stored the scales $first_scale and $second_scale"
  echo "standalone scale: the corner drags stored $first_scale and $second_scale"
}

start_virtual_display 2400x1200x24

# 0.5 opens at the smallest size and can only grow; 2.0 at the largest and can only shrink.
for case in "0.5 150" "2.0 -150"; do
  read -r scale drag <<<"$case"
  test_home=$(mktemp -d)
  write_settings "$scale"
  cp "$test_home/Tamborix/Tamborix.settings" "$test_home/settings-before"

  start_standalone "$app" "$test_home"
  sleep 2
  cmp -s "$test_home/settings-before" "$test_home/Tamborix/Tamborix.settings" ||
    fail "opening with the scale $scale changed the settings file to: $(cat "$test_home/Tamborix/Tamborix.settings")"
  echo "standalone scale: $scale opened a window $(window_width) wide and left the settings file as it was"

  check_drags_store_the_scale "$drag"
  stop_standalone
  rm -rf "$test_home"
  test_home=""
done
echo "standalone scale: passed"
