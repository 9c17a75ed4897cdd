# shellcheck shell=bash
# Sourced by the scripts that start helper processes of their own.

# stop_process PID: asks it to end, and makes it end after five seconds. An
# empty PID or a process already gone is fine.
stop_process() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
