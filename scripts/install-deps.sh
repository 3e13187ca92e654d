#!/usr/bin/env bash
# Installs the Debian packages one use of the tree needs, and only the missing ones:
#
#     install-deps.sh run        build the program and run it (make run, make package)
#     install-deps.sh test       and run the test suite (make build, make test)
#     install-deps.sh sanitize   and run it under ASan and UBSan (make sanitize)
#     install-deps.sh fuzz       build the program and fuzz it with clang (make fuzz)
#     install-deps.sh bench      and measure it (make bench)
#     install-deps.sh format     check the sources' layout (make format-check)
#     install-deps.sh --list SET  only print the set's packages, one a line
#
# As root it runs apt-get itself, and generates the suites' locale; otherwise it prints the
# commands and fails, so that nothing half-configured is built.
set -euo pipefail

# Building the program, and what it needs to run: the zones, the faces' fonts, the
# desktop's opener for Edit Data; the package (CPack reads the libraries' symbol files,
# dpkg-buildflags gives Debian's hardening flags).
run=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libicu-dev libxcb1-dev
  # looked for by Qt's own CMake files, which otherwise say "Could NOT find XKB"
  libxkbcommon-dev
  # the editor of "Edit Data File": the desktop's applications through GIO
  libglib2.0-dev
  fonts-liberation fonts-dejavu-core tzdata libc-bin xdg-utils
  dpkg-dev file gzip
)
# The suites: the real program under Xvfb with a window manager, time fixed with
# libfaketime, the scripts that draw the shipped files, and the checks of what the
# package installs.
test=(
  python3 xvfb openbox xdotool x11-utils faketime fontconfig
  desktop-file-utils appstream man-db mandoc lintian strace util-linux binutils
  # the mount namespaces of the zone, end-to-end and package suites; their locale (below)
  mount locales
  # a session manager of the suites' own (XSMP)
  libsm-dev libice-dev
  # the other window managers the window's place is checked under (xfwm4 reads its
  # settings through a D-Bus session bus of its own), and a Wayland compositor with
  # Qt's Wayland platform
  icewm fluxbox xfwm4 dbus-daemon weston qt6-wayland
)
# The same suites under ASan and UBSan: GCC's runtimes come with g++; the symbolizer
# makes their reports readable.
sanitize=(llvm-14)
# libFuzzer and its sanitizer runtimes, the symbolizer; the large seeds' script.
fuzz=(clang-14 libclang-rt-14-dev llvm-14 python3)
# The benchmarks: callgrind, xclock beside the program, the X damage extension.
bench=(valgrind x11-apps libxcb-damage0-dev)
# The sources' layout, as .clang-format gives it.
format=(clang-format git)

list=no
if [ "${1:-}" = --list ]; then
  list=yes
  shift
fi
case "${1:-test}" in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  sanitize) packages=("${run[@]}" "${test[@]}" "${sanitize[@]}") ;;
  fuzz) packages=("${run[@]}" "${fuzz[@]}") ;;
  bench) packages=("${run[@]}" "${test[@]}" "${bench[@]}") ;;
  format) packages=("${format[@]}") ;;
  *) echo "usage: $0 [--list] run|test|sanitize|fuzz|bench|format" >&2; exit 2 ;;
esac
if [ $list = yes ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The suites run in LC_ALL=en_GB.UTF-8 (dates and times as a British user reads them),
# which the C library knows only once it is generated: a fresh system has only C.UTF-8.
locale=en_GB.UTF-8
generate_locale=no
case "${1:-test}" in
  test | sanitize | bench)
    [ "$(LC_ALL=$locale locale charmap 2>/dev/null)" = UTF-8 ] || generate_locale=yes
    ;;
esac

[ ${#missing[@]} -eq 0 ] && [ $generate_locale = no ] && exit 0

# The same commands for root to run and for a user to be shown.
install=(apt-get install -y --no-install-recommends)
if [ "$(id -u)" -ne 0 ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get update && sudo ${install[*]} ${missing[*]}" >&2
  fi
  if [ $generate_locale = yes ]; then
    echo "The locale $locale is not generated. Generate it with:" >&2
    echo "  echo '$locale UTF-8' | sudo tee -a /etc/locale.gen && sudo locale-gen" >&2
  fi
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  "${install[@]}" -qq "${missing[@]}"
fi
if [ $generate_locale = yes ]; then
  grep -qx "$locale UTF-8" /etc/locale.gen 2>/dev/null || echo "$locale UTF-8" >>/etc/locale.gen
  locale-gen
fi
