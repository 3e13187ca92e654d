#!/usr/bin/env bash
# The tick's cost: time natively, instructions under callgrind when valgrind is present.
# Usage: tick.sh BENCH_TICK_EXECUTABLE     (BENCH_PROFILE=1 also prints where it goes)
set -euo pipefail
bench=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
run() { env QT_QPA_PLATFORM=offscreen LC_ALL=en_GB.UTF-8 TZ=UTC XDG_RUNTIME_DIR="$out" "$@"; }

run "$bench" 2000 2>/dev/null
run "$bench" 2000 minute 2>/dev/null

if ! command -v valgrind >/dev/null; then
  echo "tick: valgrind is not installed; no instruction count"
  exit 0
fi
ticks=200
for kind in second minute; do
  run valgrind --tool=callgrind --toggle-collect=benchTick --callgrind-out-file="$out/$kind" \
    "$bench" "$ticks" "$kind" >/dev/null 2>"$out/$kind.log"
  total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$out/$kind")
  label=$([ "$kind" = minute ] && echo "tick at a new minute" || echo "tick")
  echo "$label: $((total / ticks)) instructions a tick (callgrind, $ticks ticks; target 1000000)"
  if [ -n "${BENCH_PROFILE:-}" ]; then
    LC_ALL=C callgrind_annotate --inclusive=yes "$out/$kind" | sed -n '/file:function/,$p' | head -40
  fi
done
