#!/usr/bin/env bash
# Plays the LV2 and then the VST3 in a headless Ardour 7 (dummy backend): each
# run records the plugin's MIDI on a second track while the transport rolls
# from 0 at 120 bpm, and the host probe checks the recorded MIDI file. Every
# process started here is stopped by its own PID.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}
artefacts=$build_dir/Tamborix_artefacts/Release
lv2_bundle=${1:-$artefacts/LV2/Tamborix.lv2}
vst3_bundle=${2:-$artefacts/VST3/Tamborix.vst3}
probe=${3:-$build_dir/tests/hosts/TamborixHostProbe}
uri=${TAMBORIX_LV2_URI:-urn:tamborix:tamborix}
record_seconds=4
time_limit=90

[ -f "$lv2_bundle/manifest.ttl" ] || { echo "ardour: no LV2 bundle at $lv2_bundle"; exit 1; }
[ -d "$vst3_bundle" ] || { echo "ardour: no VST3 bundle at $vst3_bundle"; exit 1; }
[ -x "$probe" ] || { echo "ardour: no host probe at $probe"; exit 1; }

work=$(mktemp -d)
running_pid=""

cleanup() {
  if [ -n "$running_pid" ]; then
    kill "$running_pid" 2>/dev/null || true
    sleep 1
    kill -9 "$running_pid" 2>/dev/null || true
    wait "$running_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Runs a command in the background under a time limit, stopping it by its PID.
run_limited() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 &
  running_pid=$!
  local waited=0
  while kill -0 "$running_pid" 2>/dev/null; do
    if [ "$waited" -ge $((time_limit * 10)) ]; then
      echo "ardour: $1 took longer than $time_limit s"
      kill "$running_pid" 2>/dev/null || true
      break
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  local status=0
  wait "$running_pid" || status=$?
  running_pid=""
  return "$status"
}

# Ardour ignores LV2_PATH and only loads VST3 plugins its scanner has indexed
# at that very path, so both go into a home of their own.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME/.lv2" "$HOME/.vst3"
cp -r "$lv2_bundle" "$HOME/.lv2/"
cp -r "$vst3_bundle" "$HOME/.vst3/"
# The scanner stamps its cache with the plugin's time in whole seconds and
# Ardour then finds the plugin newer than the cache: give it a whole second.
find "$HOME/.vst3" -exec touch -h -d "@$(($(date +%s) - 10))" {} +

vst3_copy="$HOME/.vst3/$(basename "$vst3_bundle")"
LD_LIBRARY_PATH=/usr/lib/ardour7 run_limited "$work/scan.log" /usr/lib/ardour7/ardour-vst3-scanner -v -f "$vst3_copy" || true
# The scanner exits with 0 even when it fails: believe only its findings.
grep -q "Found Plugin: Tamborix" "$work/scan.log" || { echo "ardour: the VST3 scanner found no plugin:"; tail -n 20 "$work/scan.log"; exit 1; }

failures=0
for format in LV2 VST3; do
  plugin=$([ "$format" = LV2 ] && echo "$uri" || echo Tamborix)
  session="$work/session-$format"
  status=0
  TAMBORIX_SESSION_DIR="$session" TAMBORIX_PLUGIN="$plugin" TAMBORIX_PLUGIN_TYPE="$format" \
    TAMBORIX_SECONDS="$record_seconds" run_limited "$work/ardour-$format.log" \
    ardour7-lua "$root/scripts/check-ardour.lua" || status=$?

  mapfile -t takes < <(find "$session" -path '*/midifiles/*.mid' 2>/dev/null)
  if [ "$status" -ne 0 ] || [ "${#takes[@]}" -ne 1 ]; then
    echo "ardour ($format): no single recorded take (exit status $status, ${#takes[@]} MIDI files)"
    grep -E "^ardour:|Error|error" "$work/ardour-$format.log" | tail -n 20 || true
    failures=$((failures + 1))
    continue
  fi

  echo "ardour ($format):"
  "$probe" midi-file "${takes[0]}" $((record_seconds - 1)) || failures=$((failures + 1))
done

[ "$failures" -eq 0 ]
