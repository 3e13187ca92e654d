#!/usr/bin/env bash
# make bench: the program beside its floor (bench_floor, the same window as a careful Qt
# programmer writes it) and xclock (one face), one figure a row, as one table. Everything
# runs on real X: one Xvfb session with openbox.
#   the tick:        bench_tick / bench_floor --ticks on xcb, natively and under callgrind
#   start-up:        firstpaint, exec to the first whole paint; its instructions under
#                    callgrind, up to the first flush of the window that shows the time
#                    (the first after the first tick), with the shipped catalogue and with
#                    8,000 and 32,767 records
#   memory, idle:    private and resident memory 10 s after exec; then, for
#                    BENCH_IDLE_SECONDS, the program's CPU time (all threads), its
#                    wake-ups (context switches of all threads) and the X server's CPU;
#                    private memory at 10 s with 32,767 records; instructions over one
#                    minute that holds one change of the minute, under callgrind
#   the catalogue:   bench_catalogue (32,767 records, and linear in the size); the first
#                    opening of a picker's list of 32,767 names on X, under callgrind
# Every program gets a private font cache, built before anything is counted, and each
# run waits for the window manager to be ready. Program, floor and xclock take turns in the same X session, run after run.
# Usage: bench.sh BINDIR   (BENCH_RUNS=5, BENCH_IDLE_SECONDS=60, BENCH_TICKS=2000)
# BENCH_BEFORE=DIR: also an earlier build's zelq, bench_tick and bench_catalogue, in the
# same session and turns, as a column "before" (the ratios of both to the same floor).
# An earlier bench_tick is run with the environment the program's main() sets.
set -euo pipefail
bin=$1
before=${BENCH_BEFORE:-}
runs=${BENCH_RUNS:-5}
idle=${BENCH_IDLE_SECONDS:-60}
ticks=${BENCH_TICKS:-2000}
cgticks=${BENCH_CALLGRIND_TICKS:-100}
# The load of 32,767 records at 5e4039c, in instructions (callgrind, en_GB.UTF-8), for the
# target when no earlier build is given.
catalogue_baseline=${BENCH_CATALOGUE_BASELINE:-471329200}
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
us_of() { awk '{ for (i = 1; i < NF; i++) if ($(i + 1) == "us") print $i }'; }
totals() { sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$1"; }

whos=(program floor)
[ -n "$before" ] && whos=(program before floor)
# An earlier bench_tick, which may not set it itself, gets the environment of main().
tick_env() { # who
  if [ "$1" = before ]; then export QT_XCB_NO_MITSHM=1; else unset QT_XCB_NO_MITSHM; fi
}
tick_cmd() { # who kind ticks
  local k=$([ "$2" = minute ] && echo minute || true)
  case $1 in
  program) echo "$bin/bench_tick $3 $k" ;;
  before) echo "$before/bench_tick $3 $k" ;;
  floor) echo "$bin/bench_floor --ticks $3 $k" ;;
  esac
}

# --- the X session --------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
pids+=($xvfb)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { note "Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")" HOME="$work" XDG_RUNTIME_DIR="$work"
export LC_ALL=en_GB.UTF-8 TZ=Europe/Berlin QT_QPA_PLATFORM=xcb
# A font cache of the bench's own: the system's, which another process may rewrite at
# any time, would make a run scan every font, a cost that is no program's. The system's
# configuration, with only the cache folder changed.
mkdir -p "$work/fontconfig"
sed -e '/<cachedir/d' \
  -e "s|<include ignore_missing=\"yes\">conf.d</include>|<include ignore_missing=\"yes\">/etc/fonts/conf.d</include>|" \
  -e "s|</fontconfig>|<cachedir>$work/fontconfig</cachedir></fontconfig>|" /etc/fonts/fonts.conf >"$work/fonts.conf"
export FONTCONFIG_FILE="$work/fonts.conf"
# A window mapped before openbox has finished starting is never managed: it would be
# measured instead of the program. openbox names itself (_NET_SUPPORTING_WM_CHECK) early;
# the work area is the last thing it sets before it takes events.
wm_ready=""
for _ in 1 2 3; do
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 200); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 0x &&
      xprop -root _NET_WORKAREA 2>/dev/null | grep -q =; then
      wm_ready=1
      break
    fi
    kill -0 "$wm" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$wm_ready" ] && break
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
done
[ -n "$wm_ready" ] || { note "openbox did not become ready"; exit 1; }
pids+=($wm)
# The font cache built, by fontconfig's tool where there is one and by each program once.
command -v fc-cache >/dev/null && fc-cache >/dev/null 2>&1 || true
"$bin/bench_floor" --ticks 1 "$bin/ZELQ.dat" >/dev/null 2>&1 || true
"$bin/bench_tick" 1 >/dev/null 2>&1 || true
[ -n "$(ls -A "$work/fontconfig")" ] || note "no private font cache was written"

# Catalogues of 8,000 and 32,767 records beside copies of the program, for the start-up
# and the memory with a large catalogue (without a tie file, which would name other places).
for n in 8000 32767; do
  mkdir -p "$work/big$n"
  "$bin/bench_catalogue" write "$work/big$n/ZELQ.dat" "$n"
  cp "$bin/zelq" "$work/big$n/zelq"
  if [ -n "$before" ]; then
    mkdir -p "$work/before$n"
    cp "$work/big$n/ZELQ.dat" "$before/zelq" "$work/before$n/"
  fi
done

# Programs just built or copied are in the page cache, not yet on disk: their pages would
# count as each process's own dirty memory.
sync "$bin"/zelq "$bin"/bench_* "$work"/big*/zelq ${before:+"$before"/zelq "$before"/bench_* "$work"/before*/zelq}

# --- the tick -------------------------------------------------------------------------
note "the tick on xcb, natively ($runs x $ticks ticks)"
for ((r = 0; r < runs; r++)); do
  for kind in second minute; do
    for who in "${whos[@]}"; do
      rm -rf "$work/.config"
      tick_env "$who"
      add "${who}_tick_us_$kind" "$($(tick_cmd $who $kind "$ticks") 2>/dev/null | us_of)"
    done
  done
done
if command -v valgrind >/dev/null; then
  note "the tick under callgrind ($cgticks ticks a run)"
  for ((r = 0; r < ${BENCH_CALLGRIND_RUNS:-1}; r++)); do
    for kind in second minute; do
      for who in "${whos[@]}"; do
        rm -rf "$work/.config"
        tick_env "$who"
        # shellcheck disable=SC2046
        valgrind --tool=callgrind --toggle-collect=benchTick \
          --callgrind-out-file="$work/cg_${who}_$kind" $(tick_cmd $who $kind "$cgticks") >/dev/null 2>&1
        add "${who}_ir_$kind" "$(($(totals "$work/cg_${who}_$kind") / cgticks))"
      done
    done
  done
else
  note "valgrind is not installed: no instruction counts"
fi
unset QT_XCB_NO_MITSHM

# --- start-up, memory, idle -------------------------------------------------------------
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
# Wake-ups: every context switch of every thread, voluntary (it slept and was woken) and
# not (it was preempted).
switches() { cat /proc/"$1"/task/*/status | awk '/^(non)?voluntary_ctxt_switches:/ { s += $2 } END { print s }'; }
voluntary() { cat /proc/"$1"/task/*/status | awk '/^voluntary_ctxt_switches:/ { s += $2 } END { print s }'; }
# The X server's CPU time, ns.
xcpu() { cpu_ns "$xvfb"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
private_kib() { awk '/^Private_(Clean|Dirty):/ { s += $2 } END { print s }' "/proc/$1/smaps_rollup"; }
# The process's own memory: its anonymous pages (heap, stacks, anonymous maps, the pages
# of its libraries it has written). Unlike private pages it does not depend on the rest
# of the machine: a library's clean pages count as private while no other process maps
# them (a whole Qt, some 15 MiB, when nothing else on the machine runs Qt), and the pages
# of a program file written moments ago count as dirty until they reach the disk.
own_kib() { awk '/^Anonymous:/ { s += $2 } END { print s }' "/proc/$1/smaps_rollup"; }
mib() { awk -v k="$1" 'BEGIN { printf "%.2f", k / 1024 }'; }

# One run of one program: start-up, then its memory at 10 s, then the idle figures.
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
    out=$("$bin/firstpaint" 100000 1500 "$@")
    read -r pid map paint whole resizes <<<"$out"
    add "${who}_map_ms" "$map"
    add "${who}_paint_ms" "$paint"
    add "${who}_whole" "$whole"
    add "${who}_resizes" "$resizes"
  fi
  sleep "$(awk -v t0="$t0" -v now="$(date +%s.%N)" 'BEGIN { d = 10 - (now - t0); printf "%.3f\n", (d > 0 ? d : 0) }')"
  kill -0 "$pid" 2>/dev/null || { note "$who ended before 10 s"; exit 1; }
  add "${who}_rss" "$(mib "$(rss_kib "$pid")")"
  add "${who}_private" "$(mib "$(private_kib "$pid")")"
  add "${who}_own" "$(mib "$(own_kib "$pid")")"
  local n0 n1 s0 s1 v0 v1 x0 x1
  n0=$(cpu_ns "$pid") s0=$(switches "$pid") v0=$(voluntary "$pid") x0=$(xcpu)
  sleep "$idle"
  n1=$(cpu_ns "$pid") s1=$(switches "$pid") v1=$(voluntary "$pid") x1=$(xcpu)
  add "${who}_idle" "$(awk -v n=$((n1 - n0)) -v s="$idle" 'BEGIN { printf "%.1f", n / 1e6 * 60 / s }')"
  add "${who}_wakes" "$(awk -v n=$((s1 - s0)) -v s="$idle" 'BEGIN { printf "%.1f", n * 60 / s }')"
  add "${who}_vwakes" "$(awk -v n=$((v1 - v0)) -v s="$idle" 'BEGIN { printf "%.1f", n * 60 / s }')"
  add "${who}_xcpu" "$(awk -v n=$((x1 - x0)) -v s="$idle" 'BEGIN { printf "%.1f", n / 1e6 * 60 / s }')"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  sleep 0.5
}

for ((r = 0; r < runs; r++)); do
  note "X session, run $((r + 1)) of $runs (${whos[*]}, xclock; $(((${#whos[@]} + 1) * (10 + idle))) s)"
  for who in "${whos[@]}" xclock; do
    # A first run each time: no settings left by the one before.
    rm -rf "$work/.config"
    case $who in
    program) session_run program "$bin/zelq" ;;
    before) session_run before "$before/zelq" ;;
    floor) session_run floor "$bin/bench_floor" "$bin/ZELQ.dat" ;;
    xclock) session_run xclock xclock -update 1 ;;
    esac
  done
done

# Private memory 10 s after exec with a catalogue of 32,767 records.
for ((r = 0; r < runs; r++)); do
  note "private memory with 32,767 records, run $((r + 1)) of $runs (${whos[*]})"
  for who in "${whos[@]}"; do
    rm -rf "$work/.config"
    case $who in
    program) "$work/big32767/zelq" >/dev/null 2>&1 & ;;
    before) "$work/before32767/zelq" >/dev/null 2>&1 & ;;
    floor) "$bin/bench_floor" "$work/big32767/ZELQ.dat" >/dev/null 2>&1 & ;;
    esac
    pid=$!
    sleep 10
    add "${who}_private_big" "$(mib "$(private_kib "$pid")")"
    add "${who}_own_big" "$(mib "$(own_kib "$pid")")"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
  done
done

# Idle instructions, which unlike CPU time do not depend on what else the machine runs:
# each program under callgrind, counted for one minute once it has settled. The minute
# runs from a wall clock's second 30 to the next: it holds exactly one change of the
# minute, the tick that rewrites the texts, whatever BENCH_IDLE_SECONDS is.
if command -v valgrind >/dev/null && command -v callgrind_control >/dev/null; then
  note "idle instructions under callgrind (${whos[*]} xclock; about $(((${#whos[@]} + 1) * 110)) s)"
  for who in "${whos[@]}" xclock; do
    rm -rf "$work/.config"
    case $who in
    program) cmd=("$bin/zelq") ;;
    before) cmd=("$before/zelq") ;;
    floor) cmd=("$bin/bench_floor" "$bin/ZELQ.dat") ;;
    xclock) cmd=(xclock -update 1) ;;
    esac
    valgrind --tool=callgrind --instr-atstart=no \
      --callgrind-out-file="$work/idle_$who.cg" "${cmd[@]}" >/dev/null 2>&1 &
    pid=$!
    sleep 20
    sleep "$(date +%S.%N | awk '{ d = 30 - $1; printf "%.3f\n", d < 0 ? d + 60 : d }')"
    callgrind_control -i on "$pid" >/dev/null 2>&1
    sleep 60
    callgrind_control -i off "$pid" >/dev/null 2>&1
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    add "${who}_idle_ir" "$(totals "$work/idle_$who.cg")"
  done
fi

# Start-up in instructions, which unlike its time do not depend on what else the machine
# runs: each program under callgrind, which dumps its counts whenever Qt enters a flush of
# the window's backing store. Counted from exec to the first flush after the program's
# tick (the function given) has run: the first paint that shows the time. The first
# flush alone is also kept. Fonts come from the bench's own cache, built before.
startup_ir() { # out-file tick-function command... ; prints: to-the-time to-the-first-flush
  local out=$1 mark=$2 pid k sum first
  shift 2
  rm -rf "$work/.config" "$out".*
  valgrind --tool=callgrind --dump-before='QBackingStore::flush*' \
    --callgrind-out-file="$out.%p" "$@" >/dev/null 2>&1 &
  pid=$!
  k=""
  for _ in $(seq 600); do
    for f in "$out.$pid".*; do
      [ -f "$f" ] && grep -q '^totals:' "$f" || continue
      grep -q "^c\?fn=.*$mark" "$f" && { k=${f##*.}; break; }
    done
    [ -n "$k" ] && break
    sleep 0.2
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$k" ] || return 0
  sum=0
  for ((i = 1; i <= k; i++)); do sum=$((sum + $(totals "$out.$pid.$i"))); done
  first=$(totals "$out.$pid.1")
  mv "$out.$pid.$k" "$out.cg"
  echo "$sum $first"
}
if command -v valgrind >/dev/null; then
  note "start-up instructions under callgrind (${whos[*]}; the shipped catalogue, 8,000 and 32,767 records)"
  for size in "" 8000 32767; do
    for who in "${whos[@]}"; do
      dir=$bin bdir=$before file=$bin/ZELQ.dat
      [ -n "$size" ] && dir=$work/big$size bdir=$work/before$size file=$work/big$size/ZELQ.dat
      case $who in
      program) mark='vintora::PaintClock' cmd=("$dir/zelq") ;;
      before) mark='vintora::PaintClock' cmd=("$bdir/zelq") ;;
      floor) mark='Floor::tick' cmd=("$bin/bench_floor" "$file") ;;
      esac
      read -r n first <<<"$(startup_ir "$work/start" "$mark" "${cmd[@]}")"
      [ -n "$n" ] || continue
      mv "$work/start.cg" "$work/start_$who$size.cg"
      add "${who}_start_ir$size" "$(awk -v n="$n" 'BEGIN { printf "%.1f", n / 1e6 }')"
      [ -z "$size" ] && add "${who}_first_ir" "$(awk -v n="$first" 'BEGIN { printf "%.1f", n / 1e6 }')"
    done
  done
fi

# The first opening of a picker's list of 32,767 names, on X: the program's (through
# bench_catalogue, on the real window) and the floor's, under callgrind.
if command -v valgrind >/dev/null; then
  note "the first opening of a picker's list, 32,767 names, under callgrind"
  for who in "${whos[@]}"; do
    rm -rf "$work/.config"
    case $who in
    program) cmd=("$bin/bench_catalogue" popup) ;;
    before) grep -q benchPopup "$before/bench_catalogue" || continue
      cmd=("$before/bench_catalogue" popup) ;;
    floor) cmd=("$bin/bench_floor" --popup "$work/big32767/ZELQ.dat") ;;
    esac
    valgrind --tool=callgrind --toggle-collect=benchPopup \
      --callgrind-out-file="$work/popup_$who.cg" "${cmd[@]}" >/dev/null 2>&1 || continue
    add "${who}_popup_ir" "$(awk -v n="$(totals "$work/popup_$who.cg")" 'BEGIN { printf "%.2f", n / 1e6 }')"
  done
fi

# --- the catalogue --------------------------------------------------------------------
note "the location catalogue"
export QT_QPA_PLATFORM=offscreen
"$bin/bench_catalogue" >"$work/catalogue" 2>/dev/null
load=$(awk '/ReadDataFile \(\+ sort, 4 pickers\)/ { print $(NF-3) }' "$work/catalogue")
blanks=$(awk '/^  blank lines/ { print $NF }' "$work/catalogue")
huge=$(awk '/^  one huge name/ { print $NF }' "$work/catalogue")
load_ir=""
before_load_ir=""
if command -v valgrind >/dev/null; then
  valgrind --tool=callgrind --toggle-collect=benchLoad --callgrind-out-file="$work/load.cg" \
    "$bin/bench_catalogue" load >/dev/null 2>&1
  load_ir=$(totals "$work/load.cg")
  if [ -n "$before" ]; then
    valgrind --tool=callgrind --toggle-collect=benchLoad --callgrind-out-file="$work/load_before.cg" \
      "$before/bench_catalogue" load >/dev/null 2>&1
    before_load_ir=$(totals "$work/load_before.cg")
  fi
fi

# --- the table ------------------------------------------------------------------------
# stats NAME: "median [min-max]" of the runs, then the median alone.
stats() {
  sort -g "$work/$1" | awk -v fmt="${2:-%.1f}" '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf fmt " [" fmt "-" fmt "]\t" fmt "\n", m, v[1], v[NR], m }'
}
median() { stats "$1" "${2:-%.1f}" | cut -f2; }
missed=()
# row LABEL NAME TARGET [FMT [YARDSTICK]]: the program, the floor (or the yardstick given,
# xclock for the wake-ups), their ratio, the target; with BENCH_BEFORE, the earlier build
# and its ratio to the same yardstick.
row() {
  local label=$1 name=$2 target=$3 fmt=${4:-%.1f} yard=${5:-floor}
  [ -s "$work/program_$name" ] || return 0
  local ps pm ys="" ym=0 bs="" bm=0
  ps=$(stats "program_$name" "$fmt" | cut -f1)
  pm=$(median "program_$name" "$fmt")
  if [ -s "$work/${yard}_$name" ]; then
    ys=$(stats "${yard}_$name" "$fmt" | cut -f1)
    ym=$(median "${yard}_$name" "$fmt")
  fi
  if [ -n "$before" ] && [ -s "$work/before_$name" ]; then
    bs=$(stats "before_$name" "$fmt" | cut -f1)
    bm=$(median "before_$name" "$fmt")
  fi
  local line
  line=$(awk -v l="$label" -v ps="$ps" -v ys="$ys" -v pm="$pm" -v ym="$ym" -v t="$target" \
    -v bs="$bs" -v bm="$bm" -v b="$before" -v yard="$yard" 'BEGIN {
      ratio = ym > 0 ? sprintf("%5.2f", pm / ym) : ""
      verdict = t == "" || ratio == "" ? "" : (pm / ym <= t ? "met" : "MISSED")
      ys = yard == "floor" ? ys : yard ": " ys
      printf "| %-38s | %-28s | %-28s | %5s | %-7s | %-6s |", l, ps, ys, ratio, t == "" ? "" : "<= " t, verdict
      if (b != "")
        printf " %-28s | %5s |", bs, bs == "" || ym == 0 ? "" : sprintf("%5.2f", bm / ym)
      printf "\n" }')
  echo "$line"
  [[ $line == *MISSED* ]] && missed+=("$label")
  return 0
}
avg_minute() { # the average tick over a minute: 59 plain ticks and one at a new minute
  [ -s "$work/$1_second" ] && [ -s "$work/$1_minute" ] || return 0
  paste "$work/$1_second" "$work/$1_minute" | awk '{ printf "%.0f\n", (59 * $1 + $2) / 60 }' >"$work/$1_avg"
}
for who in "${whos[@]}"; do avg_minute "${who}_ir"; done

echo
echo "Vintora beside its floor on Xvfb + openbox: median [min-max] of $runs runs (callgrind: ${BENCH_CALLGRIND_RUNS:-1}, its counts repeat)"
echo "machine: $(nproc) x $(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n1); load average $(cut -d' ' -f1-3 /proc/loadavg); $(date -u +%Y-%m-%d)"
[ -n "$before" ] && echo "before: $before"
echo
head="| figure                                 | Vintora                      | floor                        | ratio | target  | result |"
rule="|----------------------------------------|------------------------------|------------------------------|-------|---------|--------|"
if [ -n "$before" ]; then
  head+=" before                       | ratio |"
  rule+="------------------------------|-------|"
fi
echo "$head"
echo "$rule"
row "tick, us" tick_us_second ""
row "tick at a new minute, us" tick_us_minute ""
row "instructions a tick" ir_second "" %.0f
row "instructions, tick at a new minute" ir_minute "" %.0f
row "instructions a tick, minute average" ir_avg 0.40 %.0f
row "exec to window mapped, ms" map_ms ""
row "exec to first whole paint, ms" paint_ms 1.00
row "M instructions, exec to first flush" first_ir ""
row "M instructions, exec to the time shown" start_ir 1.00
row "  start-up, 8,000 records" start_ir8000 1.00
row "  start-up, 32,767 records" start_ir32767 1.00
row "whole paints in the first 1.5 s" whole "" %.0f
row "resizes after mapping" resizes "" %.0f
row "own memory at 10 s, MiB" own 1.20 %.2f
row "  own memory, 32,767 records" own_big 1.00 %.2f
row "private memory at 10 s, MiB" private "" %.2f
row "  private memory, 32,767 records" private_big "" %.2f
row "resident memory at 10 s, MiB" rss "" %.2f
row "idle CPU, ms a minute" idle 0.60
row "idle instructions a minute" idle_ir "" %.0f
row "idle instructions a minute (xclock)" idle_ir 0.80 %.0f xclock
row "M instructions, first list, 32,767" popup_ir 0.10 %.2f
row "X server CPU for it, ms a minute" xcpu 0.80
row "wake-ups a minute, all threads" wakes 1.20 %.1f xclock
row "  of which voluntary" vwakes "" %.1f xclock
for name in idle wakes xcpu private rss idle_ir; do
  [ -s "$work/xclock_$name" ] || continue
  printf "| %-38s | %-28s |\n" "xclock -update 1: $name" "$(stats "xclock_$name" | cut -f1)"
done
awk -v l="$load" 'BEGIN { printf "| %-38s | %-28s | %-28s | %5s | %-7s | %-6s |\n",
  "load of 32,767 records + pickers, ms", l, "", "", "< 100", l < 100 ? "met" : "MISSED" }'
if [ -n "$load_ir" ]; then
  base=${before_load_ir:-$catalogue_baseline}
  line=$(awk -v a="$load_ir" -v b="$base" -v given="$before_load_ir" 'BEGIN {
    printf "| %-38s | %-28s | %-28s | %5.2f | %-7s | %-6s |\n", "instructions, load of 32,767 records", a,
      (given != "" ? "before: " : "5e4039c: ") b, a / b, "<= 0.50", a / b <= 0.5 ? "met" : "MISSED" }')
  echo "$line"
  [[ $line == *MISSED* ]] && missed+=("instructions, load of 32,767 records")
fi
awk -v b="$blanks" -v h="$huge" 'BEGIN { ok = b < 2 && h < 2
  printf "| %-38s | %-28s | %-28s | %5s | %-7s | %-6s |\n", "linear: time/byte 8 MB vs 1 MB",
  "blanks " b ", huge name " h, "", "", "< 2", ok ? "met" : "MISSED" }'
echo
echo "catalogue detail:"
sed 's/^/  /' "$work/catalogue"

# --- what is missed, and where the cost is ------------------------------------------------
profile() { # callgrind file: the costliest functions, inclusive
  LC_ALL=C callgrind_annotate --inclusive=yes "$1" 2>/dev/null | sed -n '/file:function/,$p' |
    grep -v '0x0000' | sed -n '3,28p' | cut -c1-150 | sed 's/^/    /'
}
if [ ${#missed[@]} -eq 0 ]; then
  echo
  echo "every target met"
  exit 0
fi
echo
echo "targets MISSED: ${#missed[@]}"
for m in "${missed[@]}"; do
  echo "- $m"
  case $m in
  "instructions a tick"*)
    echo "  where a plain tick's instructions go (callgrind, inclusive):"
    profile "$work/cg_program_second"
    echo "  and a tick at a new minute:"
    profile "$work/cg_program_minute" ;;
  "instructions, load"*)
    echo "  where the load's instructions go (callgrind, inclusive): the names' order is"
    echo "  ICU's collation keys (the locale's alphabetical order, case aside), the rest"
    echo "  the reading of the fields:"
    profile "$work/load.cg" ;;
  "own memory"* | "  own memory, "*)
    echo "  the window's backing store (0.5 MiB) is its own memory: the program paints over"
    echo "  the X socket rather than through a shared-memory segment, whose handshake woke"
    echo "  its threads at every tick (see the wake-ups); the floor's is in shared memory and"
    echo "  not counted. The faces' images (each face's picture and its base without the"
    echo "  second hand) add 0.1 MiB. Resident memory, which counts both, is above; a heap"
    echo "  profile: valgrind --tool=massif zelq, then ms_print. (Private memory, below it,"
    echo "  also counts the clean pages of libraries no other process maps at the time.)" ;;
  "M instructions, exec to the time"*)
    echo "  where the program's start-up instructions go, up to the flush that shows the"
    echo "  time (callgrind, inclusive; the last interval, from the flush before):"
    profile "$work/start_program.cg" ;;
  "  start-up, "*)
    n=${m//[^0-9]/}
    profile "$work/start_program$n.cg" ;;
  "M instructions, first list"*)
    echo "  where the first opening of the list goes (callgrind, inclusive):"
    profile "$work/popup_program.cg" ;;
  "idle instructions"*)
    echo "  where a minute's instructions go (callgrind, inclusive):"
    profile "$work/idle_program.cg" ;;
  "idle CPU"* | "X server CPU"* | "exec to first"*)
    echo "  a time, not a count: it depends on what else the machine runs; compare the"
    echo "  idle instructions and the wake-ups above, and the runs' spread." ;;
  *) ;;
  esac
done
