#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from the build, unpacked into a
# scratch root, its files where the desktop looks for them and valid, its program
# answering on the command line and starting from the link on PATH with the catalogue
# of its own folder. Also a user install into a home's ~/.local.
#
#     check-package.sh CPACK BUILD_DIR SOURCE_DIR [start]
set -euo pipefail
cpack=$1 build=$2 source=$3 part=${4:-contents}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
id=example.dorvik.Vintora

# No display for the command line: it must not need one.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack did not make the package"; }
deb=$(ls "$scratch"/out/vintora_*.deb)
root=$scratch/root
dpkg-deb -x "$deb" "$root"

if [ "$part" = start ]; then
  # A real start on the offscreen platform, traced: the program, started through the
  # link on PATH, opens the catalogue of the folder it is installed in.
  strace -o /dev/null true 2>/dev/null || { echo "strace cannot trace here: skipped"; exit 77; }
  mkdir -p "$scratch/home"
  set +e
  HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config QT_QPA_PLATFORM=offscreen \
    timeout -s TERM 4 strace -f -e trace=openat -o "$scratch/trace" "$root/usr/bin/zelq" \
    >"$scratch/out.log" 2>&1
  status=$?
  set -e
  [ "$status" -eq 124 ] || { cat "$scratch/out.log" >&2; fail "the program ended by itself ($status) instead of running"; }
  grep -q "\"$root/usr/lib/zelq/ZELQ.dat\"" "$scratch/trace" ||
    { grep ZELQ "$scratch/trace" >&2 || true; fail "the program did not open $root/usr/lib/zelq/ZELQ.dat"; }
  grep '"[^"]*ZELQ.dat"' "$scratch/trace" | grep -qv "\"$root/usr/lib/zelq/ZELQ.dat\"" &&
    fail "the program looked for a catalogue elsewhere: $(grep ZELQ.dat "$scratch/trace")"
  echo "started from $root/usr/bin/zelq, read $root/usr/lib/zelq/ZELQ.dat"
  exit 0
fi

# The package's record.
info=$(dpkg-deb -f "$deb")
grep -q '^Package: vintora$' <<<"$info" || fail "package name: $info"
grep -q '^Version: 1.0.0$' <<<"$info" || fail "version: $info"
grep -q '^Depends:.*libqt6widgets6' <<<"$info" || fail "no dependency on Qt's widgets: $info"

# The program in its own folder with everything it reads beside it, the command a link.
[ -x "$root/usr/lib/zelq/zelq" ] || fail "no program in /usr/lib/zelq"
for f in "$source"/resources/program/*; do
  cmp -s "$f" "$root/usr/lib/zelq/$(basename "$f")" || fail "$(basename "$f") is not beside the program"
done
[ -L "$root/usr/bin/zelq" ] || fail "/usr/bin/zelq is not a link"
[ "$(readlink "$root/usr/bin/zelq")" = ../lib/zelq/zelq ] || fail "/usr/bin/zelq -> $(readlink "$root/usr/bin/zelq")"

# What the desktop reads.
desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Name=Vintora' "$desktop" || fail "desktop entry's name"
grep -qx 'Categories=Utility;Clock;' "$desktop" || fail "desktop entry's categories"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
grep -q '<screenshot type="default">' "$metainfo" || fail "no screenshot in the metainfo"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}px icon"
  [ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
    fail "the ${size}px icon is not $size x $size"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"

# The manual page: installed, and formatted without a warning.
man=$root/usr/share/man/man1/zelq.1.gz
[ -f "$man" ] || fail "no manual page"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$man" | grep -q 'Editor=gedit' || fail "the manual page says nothing of the Editor key"

# The command line, without a display.
version=$("${no_display[@]}" "$root/usr/bin/zelq" --version) || fail "--version failed"
grep -q '^zelq (Vintora) 1.0.0$' <<<"$version" || fail "--version said: $version"
help=$("${no_display[@]}" "$root/usr/bin/zelq" --help) || fail "--help failed"
grep -q "$root/usr/lib/zelq" <<<"$help" || fail "--help does not name the program's folder: $help"

# A user install into a home of its own, as the README tells.
home=$scratch/user
cmake --install "$build" --prefix "$home/.local" >/dev/null
[ "$(readlink "$home/.local/bin/zelq")" = ../lib/zelq/zelq ] || fail "user install: no link"
cmp -s "$source/resources/program/ZELQ.dat" "$home/.local/lib/zelq/ZELQ.dat" || fail "user install: no catalogue"
"${no_display[@]}" "$home/.local/bin/zelq" --help | grep -q "$home/.local/lib/zelq" ||
  fail "user install: the program does not find its folder"
# Installing again keeps a catalogue the user edited, and puts the shipped one beside it.
printf 'My place,60,0\r\n' >>"$home/.local/lib/zelq/ZELQ.dat"
cp "$home/.local/lib/zelq/ZELQ.dat" "$scratch/edited.dat"
cmake --install "$build" --prefix "$home/.local" >/dev/null
cmp -s "$scratch/edited.dat" "$home/.local/lib/zelq/ZELQ.dat" ||
  fail "user install: installing again wrote over the edited catalogue"
cmp -s "$source/resources/program/ZELQ.dat" "$home/.local/lib/zelq/ZELQ.dat.new" ||
  fail "user install: the shipped catalogue is not beside the edited one"
echo "package $(basename "$deb") and a user install checked"
