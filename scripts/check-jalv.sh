#!/usr/bin/env bash
# Plays the LV2 in jalv on a private JACK server (dummy backend) and checks its
# MIDI output with the host probe, which is timebase master and rolls the
# transport. Every process started here is stopped by its own PID.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TAMBORIX_BUILD_DIR:-$root/build}
bundle=${1:-$build_dir/Tamborix_artefacts/Release/LV2/Tamborix.lv2}
probe=${2:-$build_dir/tests/hosts/TamborixHostProbe}
uri=${TAMBORIX_LV2_URI:-urn:tamborix:tamborix}

[ -f "$bundle/manifest.ttl" ] || { echo "jalv: no LV2 bundle at $bundle"; exit 1; }
[ -x "$probe" ] || { echo "jalv: no host probe at $probe"; exit 1; }

work=$(mktemp -d)
server="tamborix-jalv-$$"
jackd_pid=""
jalv_pid=""
probe_pid=""

# shellcheck source=SCRIPTDIR/lib/stop-process.sh
. "$root/scripts/lib/stop-process.sh"

cleanup() {
  exec 3>&- 2>/dev/null || true
  stop_process "$probe_pid"
  stop_process "$jalv_pid"
  stop_process "$jackd_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "jalv: $1"
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }
  done
  exit 1
}

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
mkdir -p "$HOME/.lv2"
ln -s "$(cd "$bundle" && pwd)" "$HOME/.lv2/Tamborix.lv2"
export LV2_PATH="$HOME/.lv2:/usr/lib/lv2"

# At 1024 frames the dummy backend keeps time without realtime scheduling.
jackd -n "$server" -R -S -d dummy -r 48000 -p 1024 >"$work/jackd.log" 2>&1 &
jackd_pid=$!

wait_for() {
  local what=$1
  shift
  for _ in $(seq 1 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  fail "$what did not come up"
}
wait_for "the JACK server" jack_lsp

# jalv quits when its standard input closes: hold it open through a fifo.
mkfifo "$work/stdin"
jalv -n tamborix -x "$uri" <"$work/stdin" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$work/stdin"
wait_for "the plugin's JACK ports" sh -c 'jack_lsp | grep -qx "tamborix:in" && jack_lsp | grep -qx "tamborix:out"'

# The probe rolls for a few seconds; it runs in the background so that a hung
# JACK call cannot hold the check and the cleanup can stop it by its PID.
"$probe" jack "$server" tamborix:in tamborix:out >"$work/probe.out" 2>&1 &
probe_pid=$!
for _ in $(seq 1 300); do
  kill -0 "$probe_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$probe_pid" 2>/dev/null; then
  cat "$work/probe.out"
  fail "the host probe did not finish within 30 s"
fi
probe_status=0
wait "$probe_pid" || probe_status=$?
probe_pid=""
cat "$work/probe.out"
[ "$probe_status" -eq 0 ] || fail "the plugin's output in jalv is wrong"
kill -0 "$jalv_pid" 2>/dev/null || fail "jalv died while playing"
