#!/usr/bin/env bash
# Opens Dravolk on a virtual X display and saves a picture of its window.
#   scripts/screenshot.sh [out.png]      (default: build/dravolk.png)
# Uses a throw-away home directory, so no configuration file of yours is read or written.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${1:-$build/dravolk.png}
[ -x "$build/src/dravolk" ] || BUILD_DIR="$build" scripts/build.sh
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$(dirname "$out")"
out=$(realpath "$out")
HOME="$home" LANG=${LANG:-zh_CN.UTF-8} DRAVOLK_SCREENSHOT="$out" \
  xvfb-run -a -s "-screen 0 1280x720x24" "$build/src/dravolk"
echo "saved $out"
