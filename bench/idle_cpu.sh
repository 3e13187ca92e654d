#!/usr/bin/env bash
# The program's own CPU time per idle minute, on a virtual X display with a window
# manager, read from /proc/<pid>/stat (user + system time).
# Usage: idle_cpu.sh PROGRAM [SECONDS]   (default 60 s of measurement after 5 s to settle)
set -euo pipefail
program=$1
seconds=${2:-${BENCH_IDLE_SECONDS:-60}}
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "idle: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")" HOME="$work" XDG_RUNTIME_DIR="$work"
unset QT_QPA_PLATFORM
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1
LC_ALL=en_GB.UTF-8 "$program" >/dev/null 2>&1 &
pid=$!
pids+=($pid)
sleep 5

# Fields 14 and 15 after the command name: user and system time in clock ticks.
cpu_ticks() { sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }
# Time on the CPU in nanoseconds, every thread, for a finer figure.
cpu_ns() { cat /proc/"$pid"/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
hz=$(getconf CLK_TCK)
t0=$(cpu_ticks); n0=$(cpu_ns)
sleep "$seconds"
kill -0 "$pid" || { echo "idle: the program ended" >&2; exit 1; }
t1=$(cpu_ticks); n1=$(cpu_ns)
awk -v t="$((t1 - t0))" -v hz="$hz" -v n="$((n1 - n0))" -v s="$seconds" 'BEGIN {
  printf "idle: %.0f ms CPU a minute (/proc stat, %d s, target 60); %.1f ms by schedstat\n",
    t * 1000 / hz * 60 / s, s, n / 1e6 * 60 / s }'
