#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
#
#   scripts/test.sh [--full] [CTEST ARGS...]
#
# --full adds the sanitizer tier (scripts/sanitize.sh) and a short run of every fuzz target
# (scripts/fuzz.sh): what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
full=0
if [ "${1:-}" = "--full" ]; then
  full=1
  shift
fi
scripts/setup.sh
scripts/build.sh
build=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
# A test that hangs fails after 10 minutes instead of stalling the run.
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)" "$@"
if [ $full = 1 ]; then
  scripts/sanitize.sh
  scripts/fuzz.sh "${DRAVOLK_FUZZ_SECONDS:-15}"
fi
