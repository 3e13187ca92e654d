#!/usr/bin/env bash
# Takes packaging/screenshot.png, the picture of the README and of the AppStream
# metainfo, from the real program under Xvfb with openbox (see
# packaging/screenshot/screenshot.cpp). Run by `make screenshots`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j "${JOBS:-4}" --target screenshots
