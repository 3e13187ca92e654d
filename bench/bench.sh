#!/usr/bin/env bash
# make bench: the program beside its floor (bench_floor, the same window written plainly
# with Qt Widgets) and xclock (one face), one figure a row, as one table.
#   the tick:        bench_tick / bench_floor --ticks, natively and under callgrind
#   start-up:        firstpaint, exec to the first whole paint, on Xvfb with openbox
#   memory, idle:    the resident size 10 s after exec, then CPU time for BENCH_IDLE_SECONDS
#   the catalogue:   bench_catalogue (32,767 records, and linear in the size)
# Program, floor and xclock take turns in the same X session, run after run.
# Usage: bench.sh BINDIR   (BENCH_RUNS=5, BENCH_IDLE_SECONDS=60, BENCH_TICKS=2000)
set -euo pipefail
bin=$1
runs=${BENCH_RUNS:-5}
idle=${BENCH_IDLE_SECONDS:-60}
ticks=${BENCH_TICKS:-2000}
cgticks=${BENCH_CALLGRIND_TICKS:-100}
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
note() { echo "bench: $*" >&2; }
# One figure a line in $work/<name>: the values of the runs.
add() { echo "$2" >>"$work/$1"; }

# The figure before "us" in a line of bench_tick or bench_floor.
us_of() { awk '{ for (i = 1; i < NF; i++) if ($(i + 1) == "us") print $i }'; }

offscreen() {
  env QT_QPA_PLATFORM=offscreen LC_ALL=en_GB.UTF-8 TZ=Europe/Berlin XDG_RUNTIME_DIR="$work" \
    XDG_CONFIG_HOME="$work/config-offscreen" "$@"
}

# --- the tick -------------------------------------------------------------------------
note "the tick, natively ($runs x $ticks ticks)"
for ((r = 0; r < runs; r++)); do
  for kind in second minute; do
    k=$([ $kind = minute ] && echo minute || true)
    add "tick_us_$kind" "$(offscreen "$bin/bench_tick" "$ticks" $k 2>/dev/null | us_of)"
    add "floor_tick_us_$kind" \
      "$(offscreen "$bin/bench_floor" --ticks "$ticks" $k 2>/dev/null | us_of)"
  done
done
if command -v valgrind >/dev/null; then
  note "the tick under callgrind ($cgticks ticks a run)"
  for ((r = 0; r < ${BENCH_CALLGRIND_RUNS:-1}; r++)); do
    for kind in second minute; do
      k=$([ $kind = minute ] && echo minute || true)
      for who in program floor; do
        if [ $who = program ]; then cmd=("$bin/bench_tick" "$cgticks" $k)
        else cmd=("$bin/bench_floor" --ticks "$cgticks" $k); fi
        offscreen valgrind --tool=callgrind --toggle-collect=benchTick \
          --callgrind-out-file="$work/cg" "${cmd[@]}" >/dev/null 2>&1
        total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/cg")
        add "${who}_ir_$kind" "$((total / cgticks))"
      done
    done
  done
else
  note "valgrind is not installed: no instruction counts"
fi

# --- the X session --------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { note "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")" HOME="$work" XDG_RUNTIME_DIR="$work"
unset QT_QPA_PLATFORM
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { print s }'; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# One run of one program: start-up, then its memory at 10 s, then its idle CPU.
session_run() {
  local who=$1
  shift
  local t0 out pid
  t0=$(date +%s.%N)
  if [ "$who" = xclock ]; then
    "$@" >/dev/null 2>&1 &
    pid=$!
  else
    # The client area is some 365 x 339 px: a damage of 100,000 px is it drawn whole.
    out=$(LC_ALL=en_GB.UTF-8 TZ=Europe/Berlin "$bin/firstpaint" 100000 1500 "$@")
    read -r pid map paint whole resizes <<<"$out"
    add "${who}_map_ms" "$map"
    add "${who}_paint_ms" "$paint"
    add "${who}_whole" "$whole"
    add "${who}_resizes" "$resizes"
  fi
  sleep "$(awk -v t0="$t0" -v now="$(date +%s.%N)" 'BEGIN { d = 10 - (now - t0); printf "%.3f\n", (d > 0 ? d : 0) }')"
  kill -0 "$pid" 2>/dev/null || { note "$who ended before 10 s"; exit 1; }
  add "${who}_rss" "$(awk -v k="$(rss_kib "$pid")" 'BEGIN { printf "%.1f", k / 1024 }')"
  local n0 n1
  n0=$(cpu_ns "$pid")
  sleep "$idle"
  n1=$(cpu_ns "$pid")
  add "${who}_idle" "$(awk -v n=$((n1 - n0)) -v s="$idle" 'BEGIN { printf "%.1f", n / 1e6 * 60 / s }')"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  sleep 0.5
}

for ((r = 0; r < runs; r++)); do
  note "X session, run $((r + 1)) of $runs (program, floor, xclock; $((3 * (10 + idle))) s)"
  # A first run each time: no settings left by the one before.
  rm -rf "$work/.config"
  session_run program "$bin/zelq"
  session_run floor "$bin/bench_floor" "$bin/ZELQ.dat"
  session_run xclock xclock -update 1
done

# Idle instructions, which unlike CPU time do not depend on what else the machine runs:
# each program under callgrind, counted for BENCH_IDLE_SECONDS once it has settled.
if command -v valgrind >/dev/null && command -v callgrind_control >/dev/null; then
  note "idle instructions under callgrind (program, floor; $((2 * (20 + idle))) s)"
  for who in program floor; do
    rm -rf "$work/.config"
    if [ $who = program ]; then cmd=("$bin/zelq"); else cmd=("$bin/bench_floor" "$bin/ZELQ.dat"); fi
    LC_ALL=en_GB.UTF-8 TZ=Europe/Berlin valgrind --tool=callgrind --instr-atstart=no \
      --callgrind-out-file="$work/idle.cg" "${cmd[@]}" >/dev/null 2>&1 &
    pid=$!
    sleep 20
    callgrind_control -i on "$pid" >/dev/null 2>&1
    sleep "$idle"
    callgrind_control -i off "$pid" >/dev/null 2>&1
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$work/idle.cg")
    add "${who}_idle_ir" "$(awk -v t="$total" -v s="$idle" 'BEGIN { printf "%.0f", t * 60 / s }')"
  done
fi

# --- the catalogue --------------------------------------------------------------------
note "the location catalogue"
offscreen "$bin/bench_catalogue" >"$work/catalogue" 2>/dev/null
load=$(awk '/ReadDataFile \(\+ sort, 4 pickers\)/ { print $(NF-3) }' "$work/catalogue")
blanks=$(awk '/^  blank lines/ { print $NF }' "$work/catalogue")
huge=$(awk '/^  one huge name/ { print $NF }' "$work/catalogue")

# --- the table ------------------------------------------------------------------------
# stats NAME: "median [min-max]" of the runs, with the median alone in $med.
stats() {
  sort -g "$work/$1" | awk -v fmt="${2:-%.1f}" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf fmt " [" fmt "-" fmt "]\t" fmt "\n", m, v[1], v[NR], m }'
}
row() { # label program floor target unit fmt
  local label=$1 p=$2 f=$3 target=$4 fmt=${5:-%.1f}
  local ps fs pm fm
  ps=$(stats "$p" "$fmt" | cut -f1)
  pm=$(stats "$p" "$fmt" | cut -f2)
  if [ -n "$f" ]; then
    fs=$(stats "$f" "$fmt" | cut -f1)
    fm=$(stats "$f" "$fmt" | cut -f2)
    awk -v l="$label" -v ps="$ps" -v fs="$fs" -v pm="$pm" -v fm="$fm" -v t="$target" 'BEGIN {
      ratio = fm > 0 ? pm / fm : 0
      verdict = t == "" ? "" : (ratio <= t ? "met" : "MISSED")
      printf "| %-34s | %-26s | %-26s | %5.2f | %-6s | %-6s |\n", l, ps, fs, ratio,
        t == "" ? "" : "<= " t, verdict }'
  else
    printf "| %-34s | %-26s | %-26s | %5s | %-6s | %-6s |\n" "$label" "$ps" "" "" "" ""
  fi
}
avg_minute() { # the average tick over a minute: 59 plain ticks and one at a new minute
  paste "$work/$1_second" "$work/$1_minute" | awk '{ printf "%.0f\n", (59 * $1 + $2) / 60 }' >"$work/$1_avg"
}

echo
echo "Vintora beside its floor: median [min-max] of $runs runs (callgrind: ${BENCH_CALLGRIND_RUNS:-1}, its counts repeat)"
echo "machine: $(nproc) x $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n1); $(date -u +%Y-%m-%d)"
echo
printf "| %-34s | %-26s | %-26s | %5s | %-6s | %-6s |\n" figure Vintora floor ratio target result
echo "|------------------------------------|----------------------------|----------------------------|-------|--------|--------|"
row "tick, us" tick_us_second floor_tick_us_second ""
row "tick at a new minute, us" tick_us_minute floor_tick_us_minute ""
if [ -s "$work/program_ir_second" ]; then
  row "instructions a tick" program_ir_second floor_ir_second "" %.0f
  row "instructions, tick at a new minute" program_ir_minute floor_ir_minute "" %.0f
  avg_minute program_ir
  avg_minute floor_ir
  row "instructions a tick, minute average" program_ir_avg floor_ir_avg 0.5 %.0f
fi
row "exec to window mapped, ms" program_map_ms floor_map_ms ""
row "exec to first whole paint, ms" program_paint_ms floor_paint_ms 1.2
row "whole paints in the first 1.5 s" program_whole floor_whole "" %.0f
row "resizes after mapping" program_resizes floor_resizes "" %.0f
row "resident memory at 10 s, MiB" program_rss floor_rss 1.1
row "idle CPU, ms a minute" program_idle floor_idle 0.8
[ -s "$work/program_idle_ir" ] &&
  row "idle instructions a minute" program_idle_ir floor_idle_ir "" %.0f
row "xclock -update 1: idle CPU, ms/min" xclock_idle "" ""
row "xclock: resident memory, MiB" xclock_rss "" ""
awk -v l="$load" 'BEGIN { printf "| %-34s | %-26s | %-26s | %5s | %-6s | %-6s |\n",
  "load of 32,767 records + pickers", l " ms", "", "", "< 100", l < 100 ? "met" : "MISSED" }'
awk -v b="$blanks" -v h="$huge" 'BEGIN { ok = b < 2 && h < 2
  printf "| %-34s | %-26s | %-26s | %5s | %-6s | %-6s |\n", "linear: time/byte 8 MB vs 1 MB",
  "blanks " b ", huge name " h, "", "", "< 2", ok ? "met" : "MISSED" }'
echo
echo "catalogue detail:"
sed 's/^/  /' "$work/catalogue"
