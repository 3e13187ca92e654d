#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only the missing ones.
# As root it runs apt-get itself; otherwise it prints the command and fails, so that
# nothing half-configured is built.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools python3
  fonts-liberation fonts-dejavu-core tzdata libc-bin
  xdg-utils
  libxcb1-dev
  xvfb openbox xdotool x11-utils x11-apps faketime valgrind
  libxcb-damage0-dev
  # the Debian package (CPack reads the libraries' symbol files) and the checks of
  # what it installs
  dpkg-dev file desktop-file-utils appstream man-db strace util-linux gzip
  # fuzzing: clang with libFuzzer and the sanitizer runtimes, and the symbolizer
  clang-14 libclang-rt-14-dev llvm-14
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
