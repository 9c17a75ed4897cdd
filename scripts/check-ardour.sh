#!/usr/bin/env bash
# Plays the LV2 and the VST3 side by side in a headless Ardour 7 (dummy
# backend) through sessions of different tempo maps, meters, starts, locates
# and loops (see scripts/check-ardour.lua). A logger after each plugin keeps
# every cycle and MIDI event at its transport sample, and the host probe
# judges each step against the sample where Ardour's own tempo map puts it;
# the constant session's recorded MIDI file is checked as well. Every process
# started here is stopped by its own PID.
#
#   TAMBORIX_ARDOUR_SESSIONS="ramp steps"  only these sessions (default: one
#                                          of each shape that holds); SESSION:RATE:PERIOD
#                                          plays one at that rate and period
#   TAMBORIX_ARDOUR_GRID=1                 every ramp, start, locate and loop
#                                          at 44.1, 48 and 96 kHz and periods
#                                          of 64 to 2048 samples, every meter
#                                          at 48 kHz, 64 and 96 kHz, 2048 too,
#                                          and the rest
#   TAMBORIX_ARDOUR_FORMATS=VST3           only this format (default: LV2 VST3)
#   TAMBORIX_ARDOUR_LV2_METER_START=quarters  expect the LV2 to count quarters
#                                          from the song's start after a start
#                                          past a meter change (default: bars)
#   TAMBORIX_ARDOUR_LOGS=/some/folder      keeps the logs and step samples there,
#                                          and what Ardour told an LV2 (positions.txt)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}
artefacts=$build_dir/Tamborix_artefacts/Release
lv2_bundle=${1:-$artefacts/LV2/Tamborix.lv2}
vst3_bundle=${2:-$artefacts/VST3/Tamborix.vst3}
probe=${3:-$build_dir/tests/hosts/TamborixHostProbe}
uri=${TAMBORIX_LV2_URI:-urn:tamborix:tamborix}
# Shapes whose timing depends most on the rate and the period, those whose
# counting does (Ardour tells an LV2 its position every cycle only where a
# cycle moves it by a hundredth of a beat or more), and the rest.
ramp_shapes="ramp ramp-60-200 ramp-200-60 ramp-160-80 ramp-40-90 ramp-120-240"
ramp_entry_shapes="ramp-start ramp-start-off-grid ramp-locate ramp-loop ramp-loop-off-grid"
meter_shapes="eighths eighths-ramp meter-6-8 meter-6-8-eighths meter-7-8 meter-2-2 meter-2-2-ramp meter-6-8-ramp \
meter-4-4-to-3-4 meter-4-4-to-5-4 meter-5-4-to-4-4 meter-3-4-to-4-4 meter-4-4-to-7-8 meter-6-8-to-4-4 \
meter-and-tempo meter-start meter-start-off-beat meter-locate"
other_shapes="constant steps steps-start steps-locate steps-start-sounding slowdown-in-cycle speedup-in-cycle"
all_shapes="$ramp_shapes $ramp_entry_shapes $meter_shapes $other_shapes"
# Shapes the plugin does not hold yet: steep ramps (up to about 30 samples off
# in both formats), loops inside ramps, and the LV2's first beat in a meter
# whose beat is not a quarter note (read LV2's way until Ardour shows its own).
# The grid and TAMBORIX_ARDOUR_SESSIONS play them; the default run leaves them
# out so that it judges what holds.
open_shapes="ramp-60-200 ramp-200-60 ramp-160-80 ramp-40-90 ramp-120-240 ramp-loop ramp-loop-off-grid eighths-ramp \
meter-6-8 meter-6-8-eighths meter-7-8 meter-2-2 meter-2-2-ramp meter-6-8-ramp meter-6-8-to-4-4 \
meter-start-off-beat"
held_shapes=""
for shape in $all_shapes; do
  [[ " $open_shapes " == *" $shape "* ]] || held_shapes+=" $shape"
done
if [ "${TAMBORIX_ARDOUR_GRID:-}" = 1 ]; then
  sessions="$meter_shapes $other_shapes"
  for rate in 44100 48000 96000; do
    for period in 64 128 256 512 1024 2048; do
      for shape in $ramp_shapes; do sessions+=" $shape:$rate:$period"; done
    done
    for period in 64 256 1024 2048; do
      for shape in $ramp_entry_shapes; do sessions+=" $shape:$rate:$period"; done
    done
  done
  for shape in $meter_shapes; do sessions+=" $shape:48000:64 $shape:96000:2048"; done
else
  sessions=${TAMBORIX_ARDOUR_SESSIONS:-$held_shapes}
fi
formats=${TAMBORIX_ARDOUR_FORMATS:-LV2 VST3}
keep_logs=${TAMBORIX_ARDOUR_LOGS:-}
time_limit=60

for format in $formats; do
  case $format in
    LV2) [ -f "$lv2_bundle/manifest.ttl" ] || { echo "ardour: no LV2 bundle at $lv2_bundle"; exit 1; } ;;
    VST3) [ -d "$vst3_bundle" ] || { echo "ardour: no VST3 bundle at $vst3_bundle"; exit 1; } ;;
    *) echo "ardour: unknown format $format (LV2 or VST3)"; exit 1 ;;
  esac
done
for session in $sessions; do
  shape=${session%%:*}
  [[ " $all_shapes " == *" $shape "* ]] || { echo "ardour: unknown session $shape (one of: $all_shapes)"; exit 1; }
  [[ $session =~ ^[a-z0-9-]+(:[0-9]+:[0-9]+)?$ ]] || { echo "ardour: $session is not SESSION or SESSION:RATE:PERIOD"; exit 1; }
done
[ -x "$probe" ] || { echo "ardour: no host probe at $probe"; exit 1; }

# shellcheck source=SCRIPTDIR/lib/stop-process.sh
. "$root/scripts/lib/stop-process.sh"

work=$(mktemp -d)
running_pid=""

cleanup() {
  stop_process "$running_pid"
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
      stop_process "$running_pid"
      running_pid=""
      return 1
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
# at that very path, so both go into a home of their own, with the logger
# among the user's Lua scripts.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
# The plugins need no display. With DISPLAY unset JUCE tries :0 all the same,
# so it gets one that cannot be opened: another program's virtual display on
# :0, and that display closing, then cannot reach into these runs.
export DISPLAY="$work/no-display:0"
unset WAYLAND_DISPLAY
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts"
cp "$root/scripts/ardour-midi-log.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
players=""
position_log_plugin=""
for format in $formats; do
  if [ "$format" = LV2 ]; then
    cp -r "$lv2_bundle" "$HOME/.lv2/"
    players+="LV2=$uri "
    # Logs what Ardour tells an LV2 about its transport, where a C compiler is at hand.
    log_bundle="$HOME/.lv2/ardour-position-log.lv2"
    mkdir -p "$log_bundle"
    cp "$root"/tests/hosts/ardour-position-log.lv2/*.ttl "$log_bundle/"
    if cc -std=c11 -O2 -shared -fPIC "$root/tests/hosts/ardour-position-log.lv2/position-log.c" \
      -o "$log_bundle/position-log.so" 2>"$work/position-log-build.log"; then
      position_log_plugin=urn:tamborix:ardour-position-log
    else
      echo "ardour: cannot build the position log, Ardour's positions are not logged:"
      tail -n 5 "$work/position-log-build.log"
    fi
    continue
  fi
  cp -r "$vst3_bundle" "$HOME/.vst3/"
  # The scanner stamps its cache with the plugin's time in whole seconds and
  # Ardour then finds the plugin newer than the cache: give it a whole second.
  find "$HOME/.vst3" -exec touch -h -d "@$(($(date +%s) - 10))" {} +
  vst3_copy="$HOME/.vst3/$(basename "$vst3_bundle")"
  LD_LIBRARY_PATH=/usr/lib/ardour7 run_limited "$work/scan.log" /usr/lib/ardour7/ardour-vst3-scanner -v -f "$vst3_copy" || true
  # The scanner exits with 0 even when it fails: believe only its findings.
  grep -q "Found Plugin: Tamborix" "$work/scan.log" || { echo "ardour: the VST3 scanner found no plugin:"; tail -n 20 "$work/scan.log"; exit 1; }
  players+="VST3=Tamborix "
done

checks=0
failures=0
for session in $sessions; do
  shape=${session%%:*}
  rate="" period=""
  if [ "$shape" != "$session" ]; then
    IFS=: read -r _ rate period <<<"$session"
  fi
  out="$work/${session//:/-}"
  mkdir -p "$out"
  status=0
  TAMBORIX_SESSION_DIR="$out/session" TAMBORIX_OUT_DIR="$out" TAMBORIX_ARDOUR_SESSION="$shape" \
    TAMBORIX_ARDOUR_RATE="$rate" TAMBORIX_ARDOUR_PERIOD="$period" \
    TAMBORIX_POSITION_LOG_PLUGIN="$position_log_plugin" TAMBORIX_POSITION_LOG="$out/positions.txt" \
    TAMBORIX_PLAYERS="$players" run_limited "$out/ardour.log" ardour7-lua "$root/scripts/check-ardour.lua" || status=$?
  if [ -n "$keep_logs" ]; then
    mkdir -p "$keep_logs/${session//:/-}"
    cp "$out"/*.log "$out"/*.txt "$out"/*.shifts "$keep_logs/${session//:/-}/" 2>/dev/null || true
  fi
  if [ "$status" -ne 0 ]; then
    echo "$session: Ardour failed (exit status $status):"
    grep -E "^ardour:|Error|error" "$out/ardour.log" | tail -n 20 || tail -n 10 "$out/ardour.log"
    checks=$((checks + 1))
    failures=$((failures + 1))
    continue
  fi

  if [ -f "$out/positions.txt" ]; then
    # What Ardour told the LV2: how often, and where a position came inside a cycle.
    awk -v name="$session" '
      $1 == "runs" { runs = $2 }
      $1 == "position" { positions++; if ($3 != 0) inside++; if ($5 != "speed=0") rolling++ }
      END { printf "%s: Ardour sent the LV2 %d positions (%d while rolling, %d inside a cycle) in %d runs\n",
                   name, positions, rolling, inside, runs }' "$out/positions.txt"
  fi
  for format in $formats; do
    checks=$((checks + 1))
    shifts=()
    [ "$format" = LV2 ] && shifts=("$out/LV2.shifts")
    "$probe" transport-log "$out/steps.txt" "$out/$format.log" "$session ($format)" "${shifts[@]}" || failures=$((failures + 1))
  done

  [ "$shape" = constant ] || continue
  for format in $formats; do
    checks=$((checks + 1))
    mapfile -t takes < <(find "$out/session" -path "*/midifiles/*Recorder $format-*.mid")
    if [ "${#takes[@]}" -ne 1 ]; then
      echo "$session ($format): ${#takes[@]} recorded MIDI files, not one"
      failures=$((failures + 1))
      continue
    fi
    echo -n "$session ($format), recorded: "
    "$probe" midi-file "${takes[0]}" 3 || failures=$((failures + 1))
  done
done

echo "ardour: $((checks - failures)) of $checks checks passed"
[ "$failures" -eq 0 ]
