#!/usr/bin/env bash
# Starts the standalone app under a virtual display, checks that it comes up
# and stays up, and keeps a screenshot of its window.
set -euo pipefail
app=$1
shot_dir=${TAMBORIX_SCREENSHOT_DIR:-$(dirname "$app")}
test_home=$(mktemp -d)
app_pid=""
xvfb_pid=""

cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$test_home"
}
trap cleanup EXIT

display=":$((100 + RANDOM % 800))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

HOME="$test_home" XDG_CONFIG_HOME="$test_home/.config" DISPLAY="$display" "$app" >"$test_home/app.log" 2>&1 &
app_pid=$!

for _ in $(seq 1 40); do
  if DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '"Tamborix"'; then
    break
  fi
  kill -0 "$app_pid" 2>/dev/null || { echo "smoke: the standalone app exited early"; cat "$test_home/app.log"; exit 1; }
  sleep 0.25
done

DISPLAY="$display" xwininfo -root -tree | grep -q '"Tamborix"' || { echo "smoke: no Tamborix window appeared"; exit 1; }
sleep 2
kill -0 "$app_pid" 2>/dev/null || { echo "smoke: the standalone app died after starting"; cat "$test_home/app.log"; exit 1; }
DISPLAY="$display" import -window root "$shot_dir/standalone-smoke.png" 2>/dev/null || true
echo "smoke: standalone app started and showed its window"
