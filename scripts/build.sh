#!/usr/bin/env bash
# Configures and builds into build/ (or $BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
if [ "$(uname -s)" = Darwin ]; then
  # Homebrew (docs/macos.md): Qt and the keg-only formulae are found in their own prefixes.
  for f in openssl@3 curl; do
    PKG_CONFIG_PATH="$(brew --prefix "$f")/lib/pkgconfig${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
  done
  export PKG_CONFIG_PATH
  export CMAKE_PREFIX_PATH="$(brew --prefix qt):$(brew --prefix openssl@3):$(brew --prefix curl):$(brew --prefix)"
  jobs=$(sysctl -n hw.ncpu)
else
  jobs=$(nproc)
fi
scripts/configure.sh "$build"
cmake --build "$build" -j "$jobs"
