#!/usr/bin/env bash
# Opens Dravolk on a virtual X display and saves a picture of its window.
#   scripts/screenshot.sh [out.png [tab [picture]]]
#     out.png  default build/dravolk.png
#     tab      a main tab's number (0 to 5) or any tab page's object name, e.g. TabSheet_FourMeme
#              or a tool page of the 常用工具 tab
#     picture  a picture file shown as the launch form's chosen picture
# Uses a throw-away home directory, so no configuration file of yours is read or written; with
# DRAVOLK_SCREENSHOT_HOME set, a copy of that directory's evm.conf is read (e.g. run.sh's demo home,
# with DRAVOLK_CHAINS naming the local chain, to show the window connected), and of its trade
# journal (journal.db) when it has one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
out=${1:-$build/dravolk.png}
[ -x "$build/src/dravolk" ] || BUILD_DIR="$build" scripts/build.sh
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
if [ -n "${DRAVOLK_SCREENSHOT_HOME:-}" ] && [ -f "$DRAVOLK_SCREENSHOT_HOME/evm.conf" ]; then
  cp "$DRAVOLK_SCREENSHOT_HOME/evm.conf" "$home/evm.conf"
fi
if [ -n "${DRAVOLK_SCREENSHOT_HOME:-}" ] && [ -f "$DRAVOLK_SCREENSHOT_HOME/journal.db" ]; then
  for f in journal.db journal.db-wal; do
    [ ! -f "$DRAVOLK_SCREENSHOT_HOME/$f" ] || cp "$DRAVOLK_SCREENSHOT_HOME/$f" "$home/$f"
  done
fi
mkdir -p "$(dirname "$out")"
out=$(realpath "$out")
tab=${2:-}
picture=${3:-}
[ -z "$picture" ] || picture=$(realpath "$picture")
HOME="$home" LANG=${LANG:-zh_CN.UTF-8} DRAVOLK_SCREENSHOT="$out" DRAVOLK_SCREENSHOT_TAB="$tab" \
  DRAVOLK_SCREENSHOT_PICTURE="$picture" \
  xvfb-run -a -s "-screen 0 1280x720x24" "$build/src/dravolk"
echo "saved $out"
