#!/usr/bin/env bash
# The Debian package as a user gets it: made by CPack from the build, unpacked into a
# scratch root, its files where the desktop looks for them and valid, its program
# answering on the command line and starting from the link on PATH with the catalogue
# of its own folder, lintian-clean and hardened. Also a user install into a home's
# ~/.local, (reinstall) dpkg keeping an administrator's edits over a reinstall and
# an upgrade, in a scratch root of its own, and (reproducible) the same program and
# package from a second build of the same sources.
#
#     check-package.sh CPACK BUILD_DIR SOURCE_DIR [contents|start|reinstall|reproducible]
set -euo pipefail
cpack=$1 build=$2 source=$3 part=${4:-contents}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
id=example.dorvik.Vintora

# No display for the command line: it must not need one.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

if [ "$part" = reproducible ] && [ "${VINTORA_CHECKED_BUILD:-0}" = 1 ]; then
  echo "a checked build (ASan, UBSan) is not the package's build: skipped"
  exit 77
fi

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack did not make the package"; }
deb=$(ls "$scratch"/out/vintora_*.deb)
root=$scratch/root
dpkg-deb -x "$deb" "$root"

if [ "$part" = start ]; then
  # A real start on the offscreen platform, traced: the program, started through the
  # link on PATH, opens the catalogue of the folder it is installed in.
  # The package's /etc is laid over the machine's in a mount namespace of its own, so
  # that the absolute links into /etc lead to the package's files, as installed.
  strace -o /dev/null true 2>/dev/null || { echo "strace cannot trace here: skipped"; exit 77; }
  in_etc=(unshare --mount --propagation private sh -c
    'mount -t overlay overlay -o "lowerdir=$0/etc:/etc" /etc && exec "$@"' "$root")
  why=$("${in_etc[@]}" test -f /etc/zelq/ZELQ.dat 2>&1) ||
    { echo "no mount namespace with the package's /etc here: ${why:-its /etc/zelq has no ZELQ.dat}: skipped"; exit 77; }
  mkdir -p "$scratch/home"
  : >"$scratch/trace"
  HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/config XDG_CONFIG_DIRS=/etc/xdg QT_QPA_PLATFORM=offscreen \
    timeout -s TERM 120 "${in_etc[@]}" strace -f -e trace=openat -o "$scratch/trace" \
    "$root/usr/bin/zelq" >"$scratch/out.log" 2>&1 &
  traced=$!
  # Until it has read its catalogue and its tie file (a sanitized build on a busy
  # machine takes a while); then it must still be running.
  opened="\"$root/usr/lib/zelq/ZELQ.dat\", O_RDONLY.* = [0-9]"
  tie="\"$root/usr/lib/zelq/ZELQ.zones\", O_RDONLY.* = [0-9]"
  [ -f "$source/resources/program/ZELQ.zones" ] || tie=$opened
  while kill -0 "$traced" 2>/dev/null &&
    ! { grep -q "$opened" "$scratch/trace" && grep -q "$tie" "$scratch/trace"; }; do sleep 0.2; done
  running=no
  kill -0 "$traced" 2>/dev/null && running=yes
  kill -TERM "$traced" 2>/dev/null || true
  wait "$traced" || true
  [ "$running" = yes ] || { cat "$scratch/out.log" >&2; fail "the program ended by itself instead of running"; }
  grep -q "$opened" "$scratch/trace" ||
    { grep ZELQ "$scratch/trace" >&2 || true; fail "the program did not open $root/usr/lib/zelq/ZELQ.dat"; }
  grep '"[^"]*ZELQ.dat"' "$scratch/trace" | grep -qv "\"$root/usr/lib/zelq/ZELQ.dat\"" &&
    fail "the program looked for a catalogue elsewhere: $(grep ZELQ.dat "$scratch/trace")"
  # The catalogue's tie file, likewise through its link.
  if [ -f "$source/resources/program/ZELQ.zones" ]; then
    grep -q "$tie" "$scratch/trace" ||
      { grep ZELQ "$scratch/trace" >&2 || true; fail "the program did not read $root/usr/lib/zelq/ZELQ.zones"; }
  fi
  # The system-wide settings, read and never written.
  grep '"/etc/xdg/ZELQ/ZELQ.conf"' "$scratch/trace" | grep -q 'O_RDONLY.* = [0-9]' ||
    { grep ZELQ.conf "$scratch/trace" >&2 || true; fail "the program did not read /etc/xdg/ZELQ/ZELQ.conf"; }
  grep '"/etc/xdg/ZELQ/' "$scratch/trace" | grep -Eq 'O_WRONLY|O_RDWR|O_CREAT' &&
    fail "the program opened the system settings to write: $(grep /etc/xdg/ZELQ "$scratch/trace")"
  echo "started from $root/usr/bin/zelq, read $root/usr/lib/zelq/ZELQ.dat and /etc/xdg/ZELQ/ZELQ.conf"
  exit 0
fi

if [ "$part" = reinstall ]; then
  # dpkg itself, into a root of its own with a database of its own (the libraries the
  # package depends on are the machine's, not that root's).
  sys=$scratch/sys
  mkdir -p "$sys/var/lib/dpkg/info" "$sys/var/lib/dpkg/updates"
  touch "$sys/var/lib/dpkg/status" "$sys/var/lib/dpkg/available"
  dpkg_root() { dpkg --root="$sys" --force-depends --force-not-root "$@" >>"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; fail "dpkg $*"; }; }
  dpkg_root -i "$deb"
  catalogue=$sys/etc/zelq/ZELQ.dat
  [ "$(readlink "$sys/usr/lib/zelq/ZELQ.dat")" = /etc/zelq/ZELQ.dat ] ||
    fail "the program's folder does not lead to /etc/zelq/ZELQ.dat"
  # An administrator adds a place; a reinstall keeps it.
  echo '"My Town",60,60' >>"$catalogue"
  cp "$catalogue" "$scratch/edited.dat"
  dpkg_root -i "$deb"
  cmp -s "$scratch/edited.dat" "$catalogue" || fail "a reinstall wrote over the edited catalogue"
  # An upgrade whose catalogue and system settings changed: the edited catalogue stays,
  # the new one is offered beside it; the settings nobody edited are the new ones.
  dpkg-deb -R "$deb" "$scratch/next"
  echo 'Newtown,120,0' >>"$scratch/next/etc/zelq/ZELQ.dat"
  echo '; changed' >>"$scratch/next/etc/xdg/ZELQ/ZELQ.conf"
  sed -i 's/^Version: .*/&+next1/' "$scratch/next/DEBIAN/control"
  (cd "$scratch/next" && find etc usr -type f -exec md5sum {} + >DEBIAN/md5sums)
  dpkg-deb --root-owner-group -b "$scratch/next" "$scratch/next.deb" >/dev/null
  dpkg_root --force-confold -i "$scratch/next.deb"
  cmp -s "$scratch/edited.dat" "$catalogue" || fail "an upgrade wrote over the edited catalogue"
  cmp -s "$scratch/next/etc/zelq/ZELQ.dat" "$catalogue.dpkg-dist" ||
    fail "an upgrade did not offer its catalogue as ZELQ.dat.dpkg-dist"
  cmp -s "$scratch/next/etc/xdg/ZELQ/ZELQ.conf" "$sys/etc/xdg/ZELQ/ZELQ.conf" ||
    fail "an upgrade did not replace the system settings nobody edited"
  # Removing the package keeps the administrator's catalogue; purging removes it.
  dpkg_root -r vintora
  [ ! -e "$sys/usr/lib/zelq/zelq" ] || fail "removing left the program"
  cmp -s "$scratch/edited.dat" "$catalogue" || fail "removing the package deleted the edited catalogue"
  dpkg_root --purge vintora
  [ ! -e "$catalogue" ] || fail "purging kept the catalogue"
  echo "dpkg kept the edited catalogue over a reinstall, an upgrade and a removal"
  exit 0
fi

if [ "$part" = reproducible ]; then
  # The same sources built again in a copy whose files all have another time, later, and
  # packaged again: the same program and the same package, byte for byte.
  # The build folder's place among the sources is in the program's debug information;
  # the compiler maps the sources' folder away (dpkg-buildflags' -ffile-prefix-map).
  rel=$(realpath -m --relative-to="$(realpath "$source")" "$(realpath "$build")")
  case $rel in
    .. | ../* | /*)
      echo "the build folder $build lies outside the sources, so its path is in the program: skipped"
      exit 77
      ;;
  esac
  cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
  copy=$scratch/copy
  mkdir -p "$copy"
  if [ "$(git -C "$source" rev-parse --show-toplevel 2>/dev/null)" = "$(realpath "$source")" ]; then
    # What git has and would have, as the working tree holds it now; the repository
    # itself, for the commit's time, through a link of git's own.
    while IFS= read -r -d '' f; do
      [ -e "$source/$f" ] || continue # deleted, not yet committed
      mkdir -p "$copy/$(dirname "$f")"
      cp -P "$source/$f" "$copy/$f"
    done < <(git -C "$source" ls-files -z --cached --others --exclude-standard)
    echo "gitdir: $(git -C "$source" rev-parse --absolute-git-dir)" >"$copy/.git"
  else
    # Sources outside git: all but the build folders.
    for f in "$source"/* "$source"/.[!.]*; do
      [ -e "$f" ] && [ ! -f "$f/CMakeCache.txt" ] && cp -R "$f" "$copy/"
    done
  fi
  find "$copy" -path "$copy/.git" -prune -o -exec touch -h -d @1000000000 {} +
  again=$copy/$rel
  cmake -S "$copy" -B "$again" -G "$(cache CMAKE_GENERATOR)" -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" \
    -DCMAKE_CXX_FLAGS="$(cache CMAKE_CXX_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(cache CMAKE_EXE_LINKER_FLAGS)" \
    -DVINTORA_DEBIAN_FLAGS="$(cache VINTORA_DEBIAN_FLAGS)" >"$scratch/again.log" 2>&1 &&
    cmake --build "$again" -j "${VINTORA_BUILD_JOBS:-4}" >>"$scratch/again.log" 2>&1 &&
    "$cpack" -G DEB --config "$again/CPackConfig.cmake" -B "$scratch/again" >>"$scratch/again.log" 2>&1 ||
    { tail -n 40 "$scratch/again.log" >&2; fail "the copy of the sources did not build its package"; }
  cmp "$build/bin/zelq" "$again/bin/zelq" || fail "the program built again from the same sources differs"
  deb_again=$(ls "$scratch"/again/vintora_*.deb)
  if ! cmp "$deb" "$deb_again"; then
    dpkg-deb -x "$deb_again" "$scratch/root-again"
    diff -r "$root" "$scratch/root-again" >&2 || true
    diff <(ar tv "$deb"; dpkg-deb -c "$deb") <(ar tv "$deb_again"; dpkg-deb -c "$deb_again") >&2 || true
    fail "the package made again from the same sources differs"
  fi
  # Its files' times are the sources' last commit's, not the build's.
  epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null ||
    sed -n 's/^set(CPACK_VINTORA_RELEASE_EPOCH "\([0-9]*\)")$/\1/p' "$build/CPackConfig.cmake")}
  when=$(TZ=UTC date -d "@$epoch" '+%F %T')
  other=$(dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time | grep -vF " $when ./") &&
    fail "files of the package not dated $when: $other"
  echo "the program and $(basename "$deb") built again from a copy of the sources are the same"
  exit 0
fi

# The package's record.
info=$(dpkg-deb -f "$deb")
grep -q '^Package: vintora$' <<<"$info" || fail "package name: $info"
grep -q '^Version: 1.0.0-1$' <<<"$info" || fail "version: $info"
grep -q '^Depends:.*libqt6widgets6' <<<"$info" || fail "no dependency on Qt's widgets: $info"
grep -q '^Recommends:.*qt6-wayland' <<<"$info" || fail "qt6-wayland is not recommended: $info"

# lintian: no error, and no warning that the package's overrides do not explain; each
# override comes after a comment that gives its reason.
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log" >&2; fail "lintian"; }
overrides=$root/usr/share/lintian/overrides/vintora
awk '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next }
     !reason { print "no reason given for: " $0; bad = 1 } END { exit bad }' "$overrides" ||
  fail "lintian overrides without a reason"

# Debian's hardening: the flags of dpkg-buildflags on every compile of the program, and
# in the binary the stack protector, PIE, full RELRO and BIND_NOW. (Fortification shows
# in a binary only where it calls a checked function, which ours need not do.)
# A checked build (ASan, UBSan) is not the package's build and has no such flags.
program=$root/usr/lib/zelq/zelq
if [ "${VINTORA_CHECKED_BUILD:-0}" = 1 ]; then
  echo "a checked build: hardening not checked"
else
elf=$(readelf -hlW --dynamic --dyn-syms "$program")
grep -q 'Type:.*DYN' <<<"$elf" || fail "the program is not position-independent"
grep -q GNU_RELRO <<<"$elf" || fail "the program has no RELRO segment"
grep -Eq 'BIND_NOW|FLAGS_1.*NOW' <<<"$elf" || fail "the program is not linked with BIND_NOW"
grep -q __stack_chk_fail <<<"$elf" || fail "the program has no stack protector"
python3 - "$build/compile_commands.json" "$source/src" <<'PY' || fail "the program is not built with dpkg-buildflags' flags"
import json, sys
commands = [c for c in json.load(open(sys.argv[1])) if c["file"].startswith(sys.argv[2] + "/")]
need = ["-D_FORTIFY_SOURCE=", "-fstack-protector-strong", "-Werror=format-security"]
bad = [c["file"] for c in commands if not all(n in c["command"] for n in need)]
if not commands or bad:
    sys.exit("without %s: %s" % (" ".join(need), " ".join(bad) or "no compile commands"))
PY
fi

# GIO is loaded when Edit Data File first chooses an editor, not at exec: no start pays
# for linking it. The package still depends on it, through GLib's package that holds both.
readelf -dW "$program" | grep -E '\(NEEDED\).*\[lib(gio|gobject)-2\.0' &&
  fail "the program is linked with GIO at exec"
dpkg-deb -f "$deb" Depends | grep -q 'libglib2\.0-0' ||
  fail "the package does not depend on libglib2.0-0, whose libgio the program loads"

# The program in its own folder with everything it reads beside it, the command a link.
# The files an administrator edits are dpkg's conffiles in /etc/zelq, linked from there.
[ -x "$root/usr/lib/zelq/zelq" ] || fail "no program in /usr/lib/zelq"
dpkg-deb -e "$deb" "$scratch/control"
conffiles=$(cat "$scratch/control/conffiles" 2>/dev/null) || fail "the package has no conffiles"
for f in "$source"/resources/program/*; do
  name=$(basename "$f") beside=$root/usr/lib/zelq/$(basename "$f")
  # The catalogue and the place-to-zone file are the administrator's to edit.
  if [ "$name" = ZELQ.dat ] || [ "$name" = ZELQ.zones ]; then
    grep -qx "/etc/zelq/$name" <<<"$conffiles" || fail "/etc/zelq/$name is not a conffile"
    [ "$(readlink "$beside")" = "/etc/zelq/$name" ] || fail "$name beside the program is not a link to /etc/zelq/$name"
    cmp -s "$f" "$root/etc/zelq/$name" || fail "/etc/zelq/$name is not the shipped $name"
  else
    cmp -s "$f" "$beside" || fail "$name is not beside the program"
  fi
done
for c in $conffiles; do
  [ -f "$root$c" ] && [ ! -L "$root$c" ] || fail "conffile $c is not a file of the package"
done

# The system-wide settings: four distinct first-run places, each one of the catalogue's.
defaults=$root/etc/xdg/ZELQ/ZELQ.conf
grep -qx /etc/xdg/ZELQ/ZELQ.conf <<<"$conffiles" || fail "/etc/xdg/ZELQ/ZELQ.conf is not a conffile"
places=$(sed -n 's/^Location [1-4]=//p' "$defaults")
[ "$(sort -u <<<"$places" | wc -l)" -eq 4 ] || fail "the system settings do not name four places: $places"
while read -r place; do
  grep -q "^\"\?$place\"\?," "$source/resources/program/ZELQ.dat" || fail "'$place' is not in the catalogue"
done <<<"$places"

# The documents Debian asks for: copyright in the machine-readable format, the changelog
# of this version and date.
copyright=$root/usr/share/doc/vintora/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"
changelog=$(zcat "$root/usr/share/doc/vintora/changelog.Debian.gz")
head -1 <<<"$changelog" | grep -q '^vintora (1.0.0-1) ' || fail "changelog: $(head -1 <<<"$changelog")"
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
# What software centres show: a short summary, a picture for screens of twice the
# density (624 pixels wide at least), where to report bugs, how it is used, and the
# release with its notes and the changelog's date.
summary=$(sed -n 's|.*<summary>\(.*\)</summary>.*|\1|p' "$metainfo")
[ "${#summary}" -le 50 ] || fail "the summary is ${#summary} characters: $summary"
# Both pictures: the window as it starts, and the clocks at a planned moment, the second
# also beside the program for the help.
for shot in "$source/packaging/screenshot.png" "$source/resources/program/zelq-planned.png"; do
  width=$((16#$(od -An -tx1 -j16 -N4 "$shot" | tr -d ' \n'))) height=$((16#$(od -An -tx1 -j20 -N4 "$shot" | tr -d ' \n')))
  [ "$width" -ge 624 ] || fail "$shot is $width pixels wide"
  grep -q "<image type=\"source\" width=\"$width\" height=\"$height\">[^<]*/$(basename "$shot")<" "$metainfo" ||
    fail "the metainfo does not give $(basename "$shot") at its size $width x $height"
done
cmp -s "$root/usr/lib/zelq/zelq-planned.png" "$source/resources/program/zelq-planned.png" ||
  fail "the planned clocks' picture is not beside the program"
bugs=$(sed -n 's|.*<url type="bugtracker">\(https://[^<]*\)</url>.*|\1|p' "$metainfo")
[ -n "$bugs" ] || fail "no bug tracker in the metainfo"
for control in keyboard pointing; do
  grep -q "<control>$control</control>" "$metainfo" || fail "the metainfo does not say it supports $control"
done
release_date=$(sed -n 's|.*<release version="1.0.0" date="\([0-9-]*\)">.*|\1|p' "$metainfo")
[ -n "$release_date" ] || fail "no release 1.0.0 with a date in the metainfo"
[ "$(date -u -d "$(tail -1 <<<"$changelog" | sed 's/.*>  //')" +%F)" = "$release_date" ] ||
  fail "the changelog's date is not the release's $release_date"
grep -q '<description>' <<<"$(sed -n '/<release /,/<\/release>/p' "$metainfo")" ||
  fail "the release has no description"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
  [ -f "$png" ] || fail "no ${size}px icon"
  [ "$(od -An -tx1 -j16 -N8 "$png" | tr -d ' \n')" = "$(printf '%08x%08x' "$size" "$size")" ] ||
    fail "the ${size}px icon is not $size x $size"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"
# At 16 and 22 pixels, the sizes of menus and panels, the hands are whole pixels.
for size in 16 22; do
  python3 "$source/tests/package/icon-sharp.py" \
    "$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png" || fail "the ${size}px icon is blurred"
done

# The manual page: installed, and formatted without a warning.
man=$root/usr/share/man/man1/zelq.1.gz
[ -f "$man" ] || fail "no manual page"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
roff=$(zcat "$man")
lint=$(mandoc -T lint -W warning <<<"$roff" 2>&1) || fail "mandoc -T lint: $lint"
th=$(sed -n 's/^\.TH ZELQ 1 \([^ ]*\) .*/\1/p' <<<"$roff")
[ "$th" = "$release_date" ] || fail "the manual page's date is '$th', not the release's $release_date"
for section in ENVIRONMENT BUGS 'SEE ALSO'; do
  grep -q "^\.SH \"\?$section\"\?$" <<<"$roff" || fail "the manual page has no $section"
done
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$man")
for v in QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_CONFIG_DIRS TZ; do
  sed -n '/^ENVIRONMENT/,/^[A-Z]/p' <<<"$text" | grep -qw "$v" || fail "the manual page's ENVIRONMENT has no $v"
done
sed -n '/^BUGS/,/^[A-Z]/p' <<<"$text" | grep -qF "$bugs" || fail "the manual page's BUGS does not name $bugs"
grep -q 'Editor=gedit' <<<"$text" || fail "the manual page says nothing of the Editor key"

# The command line, without a display.
version=$("${no_display[@]}" "$root/usr/bin/zelq" --version) || fail "--version failed"
grep -q '^zelq (Vintora) 1.0.0$' <<<"$version" || fail "--version said: $version"
help=$("${no_display[@]}" "$root/usr/bin/zelq" --help) || fail "--help failed"
grep -q "$root/usr/lib/zelq" <<<"$help" || fail "--help does not name the program's folder: $help"
# The files an administrator edits are where the package keeps them.
for name in ZELQ.dat ZELQ.zones; do
  grep -qx " *a link to /etc/zelq/$name" <<<"$help" || fail "--help does not say $name is in /etc/zelq: $help"
done
[ "$(tail -1 <<<"$help")" = "Report bugs at: $bugs" ] || fail "--help does not end with where to report bugs: $help"

# A user install into a home of its own, as the README tells: the program stripped, and
# nothing that only the Debian package has.
home=$scratch/user
cmake --install "$build" --prefix "$home/.local" --strip >/dev/null
[ "$(readlink "$home/.local/bin/zelq")" = ../lib/zelq/zelq ] || fail "user install: no link"
readelf -SW "$home/.local/lib/zelq/zelq" | grep -Eq ' \.(debug_info|symtab) ' &&
  fail "user install: the program is not stripped"
for debian_only in share/lintian share/doc/vintora/changelog.Debian.gz; do
  [ ! -e "$home/.local/$debian_only" ] || fail "user install: the Debian package's $debian_only installed"
done
[ -f "$home/.local/share/doc/vintora/copyright" ] || fail "user install: no copyright"
cmp -s "$source/resources/program/ZELQ.dat" "$home/.local/lib/zelq/ZELQ.dat" || fail "user install: no catalogue"
"${no_display[@]}" "$home/.local/bin/zelq" --help | grep -q "$home/.local/lib/zelq" ||
  fail "user install: the program does not find its folder"
# Installing again keeps a catalogue the user edited, and puts the shipped one beside it.
printf 'My place,60,0\r\n' >>"$home/.local/lib/zelq/ZELQ.dat"
cp "$home/.local/lib/zelq/ZELQ.dat" "$scratch/edited.dat"
cmake --install "$build" --prefix "$home/.local" --strip >/dev/null
cmp -s "$scratch/edited.dat" "$home/.local/lib/zelq/ZELQ.dat" ||
  fail "user install: installing again wrote over the edited catalogue"
cmp -s "$source/resources/program/ZELQ.dat" "$home/.local/lib/zelq/ZELQ.dat.new" ||
  fail "user install: the shipped catalogue is not beside the edited one"
echo "package $(basename "$deb") and a user install checked"
