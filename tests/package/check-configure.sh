#!/usr/bin/env bash
# make run's configure as a newcomer sees it, on a machine with only what the run and
# test sets install: no line to wonder about (a package not found, a CMake warning).
#
#     check-configure.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
deps() { bash "$source/scripts/install-deps.sh" --list "$1"; }
# pkg-config without the files of the packages that only the other sets install (the
# benchmarks' X damage headers), which this machine may have.
others=$(comm -23 <({ deps sanitize; deps fuzz; deps bench; deps format; } | sort -u) <(deps test | sort -u))
hidden=$(for p in $others; do dpkg -L "$p" 2>/dev/null || true; done | grep '\.pc$' || true)
pcdir=$scratch/pkgconfig
mkdir -p "$pcdir"
IFS=: read -r -a pc_path <<<"$(pkg-config --variable pc_path pkg-config)"
for d in "${pc_path[@]}"; do
  for f in "$d"/*.pc; do
    [ -e "$f" ] && ! grep -qxF "$f" <<<"$hidden" && [ ! -e "$pcdir/${f##*/}" ] && ln -s "$f" "$pcdir/"
  done
done
PKG_CONFIG_LIBDIR=$pcdir "$cmake" -S "$source" -B "$scratch/build" -G Ninja -DBUILD_TESTING=OFF \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log" >&2; fail "configure failed"; }
noisy=$(grep -Ei 'could not find|not found|CMake (warning|deprecation)' "$scratch/configure.log") &&
  fail "make run's configure says: $noisy"
echo "make run's configure says nothing to wonder about ($(echo $hidden | wc -w) pkg-config files of the other sets hidden)"
