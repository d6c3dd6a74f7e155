#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
build=${BUILD_DIR:-build}
export QT_QPA_PLATFORM=offscreen
# A test that hangs fails after 10 minutes instead of stalling the run.
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)" "$@"
