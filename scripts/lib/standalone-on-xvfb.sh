# shellcheck shell=bash
# Sourced by the scripts that run the standalone app on a virtual X display.
# On exit it stops the app and the display and removes $test_home, the app's
# throw-away home folder, when the caller has made one.

# shellcheck source=SCRIPTDIR/stop-process.sh
. "$(dirname "${BASH_SOURCE[0]}")/stop-process.sh"

display=""
xvfb_pid=""
app_pid=""
window_id=""

# start_virtual_display GEOMETRY [XVFB OPTION...]: starts Xvfb on a free display
# and sets $display. Xvfb picks the number itself (-displayfd), so two checks
# side by side never share a server, and it writes the number only once it
# accepts clients.
start_virtual_display() {
  local geometry=$1 number_file
  shift
  number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp "$@" 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 80); do
    if [ -s "$number_file" ]; then
      display=":$(tr -d '[:space:]' <"$number_file")"
      rm -f "$number_file"
      return 0
    fi
    sleep 0.1
  done
  rm -f "$number_file"
  echo "no virtual display came up" >&2
  return 1
}

# start_standalone APP HOME: starts the app with that home folder and waits for
# its window; sets $app_pid and $window_id. The app's output goes to HOME/app.log.
start_standalone() {
  local app=$1 home=$2
  HOME="$home" XDG_CONFIG_HOME="$home/.config" DISPLAY="$display" "$app" >"$home/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 1 80); do
    window_id=$(DISPLAY="$display" xwininfo -root -tree 2>/dev/null | awk '/"Tamborix"/ {print $1; exit}')
    [ -n "$window_id" ] && return 0
    if ! kill -0 "$app_pid" 2>/dev/null; then
      echo "the standalone app exited early:" >&2
      cat "$home/app.log" >&2
      return 1
    fi
    sleep 0.25
  done
  echo "no Tamborix window appeared" >&2
  return 1
}

# window_geometry: "X Y WIDTH HEIGHT" of the app's window on the screen.
window_geometry() {
  DISPLAY="$display" xwininfo -id "$window_id" |
    awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
         /Width:/ {w = $NF} /Height:/ {h = $NF} END {print x, y, w, h}'
}

stop_standalone() {
  if [ -n "$app_pid" ]; then
    stop_process "$app_pid"
  fi
  app_pid=""
  window_id=""
}

stop_standalone_and_display() {
  stop_standalone
  if [ -n "$xvfb_pid" ]; then
    stop_process "$xvfb_pid"
  fi
  xvfb_pid=""
}

test_home=""
remove_standalone_and_home() {
  stop_standalone_and_display
  if [ -n "$test_home" ]; then
    rm -rf "$test_home"
  fi
}
trap remove_standalone_and_home EXIT
