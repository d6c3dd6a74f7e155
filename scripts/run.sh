#!/usr/bin/env bash
# Installs what is missing, builds, and starts Dravolk.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
build=${BUILD_DIR:-build}
exec "$build/src/dravolk-cli" --help
