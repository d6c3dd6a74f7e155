#!/usr/bin/env bash
# The arm64 tier: cross-builds everything (core, window, dravolk-cli, tests) for arm64
# Linux with Debian's cross compiler and arm64 libraries, and runs the tests under qemu-aarch64.
#
#   scripts/arm64.sh [--core] [CTEST ARGS...]
#
# Installs what is missing first (arm64 as a dpkg architecture, g++-aarch64-linux-gnu, qemu-user,
# the arm64 -dev package of every library). Builds into build-arm64/ ($ARM64_BUILD_DIR).
# --core builds and runs the unit tests of the core only (no window, no page tests, no devnet):
# what CI runs. Without it every test runs: the page tests offscreen, the devnet tests with the
# local chain on this machine (node and anvil run natively; the test programs talk to it over
# loopback from under the emulator).
set -euo pipefail
cd "$(dirname "$0")/.."
core=0
if [ "${1:-}" = "--core" ]; then
  core=1
  shift
fi
build=${ARM64_BUILD_DIR:-build-arm64}
[ $core = 1 ] && build=${ARM64_BUILD_DIR:-build-arm64-core}
start=$SECONDS

scripts/setup.sh
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "arm64: adding arm64 as a dpkg architecture"
  $sudo dpkg --add-architecture arm64
  $sudo apt-get update -qq
fi
debs=(g++-aarch64-linux-gnu qemu-user
      libsecp256k1-dev:arm64 libcrypto++-dev:arm64 libssl-dev:arm64 libcurl4-openssl-dev:arm64
      libgmp-dev:arm64 libmpfr-dev:arm64 libsqlite3-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64)
[ $core = 1 ] || debs+=(qt6-base-dev:arm64 libgl-dev:arm64)
missing=()
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "arm64: installing ${missing[*]}"
  # The arm64 libraries must be of the same version as the installed amd64 ones (Multi-Arch: same).
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# No benchmarks: their figures under an emulator say nothing about an arm64 machine.
options=(-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DDRAVOLK_BENCH=OFF)
[ $core = 1 ] && options+=(-DDRAVOLK_GUI=OFF)
[ -z "${DRAVOLK_DEVNET_PORT:-}" ] || options+=(-DDRAVOLK_DEVNET_PORT="$DRAVOLK_DEVNET_PORT")
scripts/configure.sh "$build" "${options[@]}"
# At lowest priority: the machine may be building other things at the same time.
targets=()
[ $core = 1 ] && targets=(--target eth_tests net_tests chain_tests app_tests features_tests dravolk-cli)
nice -n 19 cmake --build "$build" -j "$(nproc)" "${targets[@]}"
built=$SECONDS

export QT_QPA_PLATFORM=offscreen
# The page tests load WEBP pictures, so they need the arm64 image-format plugins. That package is
# not co-installable with the amd64 one (installing it would remove the host's WEBP support), so
# its files are unpacked into the build folder instead and named to Qt through QT_PLUGIN_PATH.
if [ $core = 0 ]; then
  plugins="$PWD/$build/arm64-plugins"
  if [ ! -d "$plugins/usr" ]; then
    rm -rf "$plugins" && mkdir -p "$plugins"
    (cd "$plugins" && apt-get download -qq qt6-image-formats-plugins:arm64 && dpkg-deb -x ./*.deb . && rm -f ./*.deb)
  fi
  export QT_PLUGIN_PATH="$plugins/usr/lib/aarch64-linux-gnu/qt6/plugins"
fi
# devnet_contracts is node alone against the local chain: nothing of it runs emulated.
filter=(-E '^devnet_contracts$')
[ $core = 1 ] && filter+=(-L unit)
# Emulated programs are some ten times slower: the time-out is that much longer.
status=0
nice -n 19 ctest --test-dir "$build" --output-on-failure --timeout 1800 -j "$(nproc)" "${filter[@]}" "$@" || status=$?
echo "arm64: built in $((built - start)) s, tested in $((SECONDS - built)) s"
exit $status
