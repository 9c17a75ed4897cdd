# shellcheck shell=bash
# Sourced by the scripts that start helper processes of their own.

# wait_until_gone PID TENTHS: waits up to that many tenths of a second for the
# process to end; fails when it is still there.
wait_until_gone() {
  local pid=$1 tenths=$2
  for _ in $(seq 1 "$tenths"); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$pid" 2>/dev/null
}

# stop_process PID: asks it to end, and makes it end after five seconds. An
# empty PID or a process already gone is fine.
stop_process() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  wait_until_gone "$pid" 50 || kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
