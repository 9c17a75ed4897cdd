#!/usr/bin/env bash
# Plays the LV2 in jalv on a private JACK server (dummy backend), driven by the
# host probe, which is timebase master and rolls the transport: first the demo
# pattern with MIDI sent in, then takes of tempo steps, staircase ramps, meter
# changes, a tempo in eighths, locates and tempo map changes after a silence,
# every step judged against the probe's own tempo map.
#
#   check-jalv.sh [BUNDLE [PROBE]]         a few takes at 48 kHz and two periods
#   check-jalv.sh --grid [BUNDLE [PROBE]]  every take at 44.1, 48 and 96 kHz, periods 64 to 2048
#
# TAMBORIX_JALV_TAKES="eighths meter-change" plays only those takes,
# TAMBORIX_JALV_ANCHOR=song counts a run that starts past a meter change from
# the song's start (default bar: as if that meter had held from bar 1),
# TAMBORIX_JALV_LOGS=/some/folder keeps every take's cycles and MIDI, and
# TAMBORIX_JALV_PACE=realtime plays the takes in real time instead of
# freewheeling (JACK running the graph as fast as it can, the transport and
# every cycle as in real time). Every process started here is stopped by its
# own PID.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}

grid=false
if [ "${1:-}" = "--grid" ]; then
  grid=true
  shift
fi
bundle=${1:-$build_dir/Tamborix_artefacts/Release/LV2/Tamborix.lv2}
probe=${2:-$build_dir/tests/hosts/TamborixHostProbe}
uri=${TAMBORIX_LV2_URI:-urn:tamborix:tamborix}
anchor=${TAMBORIX_JALV_ANCHOR:-bar}
pace=${TAMBORIX_JALV_PACE:-freewheel}
logs=${TAMBORIX_JALV_LOGS:-}

[ -f "$bundle/manifest.ttl" ] || { echo "jalv: no LV2 bundle at $bundle"; exit 1; }
[ -x "$probe" ] || { echo "jalv: no host probe at $probe"; exit 1; }
[ -z "$logs" ] || mkdir -p "$logs"

if $grid; then
  rates="44100 48000 96000"
  periods="64 256 1024 2048"
  takes=${TAMBORIX_JALV_TAKES:-$("$probe" jack-takes)}
else
  rates="48000"
  periods="256 1024"
  takes=${TAMBORIX_JALV_TAKES:-staircase-down-ticks1920 staircase-locate meter-change meter-and-tempo eighths silence-locate silence-map-change locate-past-meter}
fi

work=$(mktemp -d)
server="tamborix-jalv-$$"
jackd_pid=""
jalv_pid=""
probe_pid=""

# shellcheck source=SCRIPTDIR/lib/stop-process.sh
. "$root/scripts/lib/stop-process.sh"

stop_jalv() {
  exec 3>&- 2>/dev/null || true
  stop_process "$jalv_pid"
  jalv_pid=""
}

stop_server() {
  stop_process "$probe_pid"
  probe_pid=""
  stop_jalv
  stop_process "$jackd_pid"
  jackd_pid=""
}

cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Shows what the server and jalv said when something went wrong.
show_logs() {
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }
  done
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME/.lv2"
# A copy, so that a rebuild of the bundle cannot change the plugin halfway through.
cp -R "$bundle" "$HOME/.lv2/Tamborix.lv2"
export LV2_PATH="$HOME/.lv2:/usr/lib/lv2"

# A server that stopped answering must not hold the check: every question to
# it has a time limit.
server_answers() {
  timeout 5 jack_lsp >"$work/ports" 2>/dev/null
}

plugin_ports_up() {
  server_answers && grep -qx "tamborix:in" "$work/ports" && grep -qx "tamborix:out" "$work/ports"
}

# wait_for CHECK: up to 10 s for CHECK to hold.
wait_for() {
  local deadline=$((SECONDS + 10))
  while [ "$SECONDS" -lt "$deadline" ]; do
    "$1" && return 0
    sleep 0.1
  done
  return 1
}

# start_host RATE PERIOD: a fresh server and jalv for every take, so that no
# take hears what one before left behind. In synchronous mode a late client
# delays the next cycle and never loses one, so the transport's frames run on
# unbroken.
start_host() {
  jackd -n "$server" -R -S -d dummy -r "$1" -p "$2" >"$work/jackd.log" 2>&1 &
  jackd_pid=$!
  wait_for server_answers || { echo "jalv: the JACK server did not come up"; return 1; }

  # jalv quits when its standard input closes: hold it open through a fifo.
  rm -f "$work/stdin"
  mkfifo "$work/stdin"
  jalv -n tamborix -x "$uri" <"$work/stdin" >"$work/jalv.log" 2>&1 &
  jalv_pid=$!
  exec 3>"$work/stdin"
  wait_for plugin_ports_up || { echo "jalv: the plugin's JACK ports did not come up"; return 1; }
}

# run_probe SECONDS ARGS...: the probe runs in the background so that a hung
# JACK call cannot hold the check and the cleanup can stop it by its PID.
run_probe() {
  local tenths=$(($1 * 10))
  shift
  "$probe" "$@" >"$work/probe.out" 2>&1 &
  probe_pid=$!
  if ! wait_until_gone "$probe_pid" "$tenths"; then
    cat "$work/probe.out"
    echo "jalv: the host probe did not finish within $((tenths / 10)) s"
    return 1
  fi
  local status=0
  wait "$probe_pid" || status=$?
  probe_pid=""
  cat "$work/probe.out"
  kill -0 "$jalv_pid" 2>/dev/null || { echo "jalv: jalv died while playing"; return 1; }
  return "$status"
}

failures=0

# The demo pattern, the MIDI routes and a note passed through, at 48 kHz in real time.
if ! $grid; then
  if ! { start_host 48000 1024 && run_probe 30 jack "$server" tamborix:in tamborix:out; }; then
    echo "jalv: the plugin's output in jalv is wrong"
    show_logs
    failures=$((failures + 1))
  fi
  stop_server
fi

for rate in $rates; do
  for period in $periods; do
    for take in $takes; do
      log=""
      [ -z "$logs" ] || log="$logs/$take-$rate-$period.log"
      # shellcheck disable=SC2086 # log is one word or none
      if ! { start_host "$rate" "$period" &&
        run_probe 200 jack-take "$server" tamborix:in tamborix:out "$take" "$anchor" "$pace" $log; }; then
        failures=$((failures + 1))
        if ! grep -q "^$take (" "$work/probe.out" 2>/dev/null; then
          echo "jalv: $take at $rate Hz, $period frames did not play"
          show_logs
        fi
      fi
      stop_server
    done
  done
done

if [ "$failures" -gt 0 ]; then
  echo "jalv: $failures takes failed"
  exit 1
fi
echo "jalv: every take held"
