#!/usr/bin/env bash
# Configures a build directory with Ninja, through a compiler cache when the machine has one.
#
#   scripts/configure.sh DIR [CMAKE ARGS...]      does nothing when DIR is already configured
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
shift
[ -f "$dir/build.ninja" ] && exit 0
launcher=()
# A compiler cache makes rebuilds of other checkouts and build kinds cheap.
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
