#!/usr/bin/env bash
# Installs everything Dravolk needs on a fresh Debian 12 machine (on macOS: through Homebrew).
# Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(uname -s)" = Darwin ]; then
  # macOS (docs/macos.md): the libraries and tools from Homebrew, which must be there already.
  command -v brew >/dev/null || { echo "setup: Homebrew is needed (https://brew.sh)" >&2; exit 1; }
  formulae=(cmake ninja pkg-config ccache secp256k1 cryptopp openssl@3 curl nlohmann-json gmp mpfr
            tl-expected sqlite qt googletest google-benchmark librsvg node)
  missing=()
  for f in "${formulae[@]}"; do brew list --versions "$f" >/dev/null 2>&1 || missing+=("$f"); done
  if ((${#missing[@]})); then
    echo "setup: brew install ${missing[*]}"
    brew install "${missing[@]}"
  fi
  if [ ! -L node_modules ] && { [ ! -x node_modules/.bin/anvil ] || [ ! -d node_modules/ethers ] \
     || [ package-lock.json -nt node_modules/.package-lock.json ]; }; then
    npm ci --no-audit --no-fund --loglevel=error
  fi
  exit 0
fi

debs=(
  build-essential cmake ninja-build pkg-config git ccache
  libsecp256k1-dev libcrypto++-dev libssl-dev libcurl4-openssl-dev nlohmann-json3-dev
  libgmp-dev libmpfr-dev libexpected-dev libsqlite3-dev
  qt6-base-dev libgl-dev qt6-translations-l10n qt6-image-formats-plugins
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  nodejs npm openssl
  fonts-noto-cjk xvfb xauth
  librsvg2-bin icnsutils
)

missing=()
for p in "${debs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# node and npm may come from elsewhere than Debian; only ask apt for them when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/#nodejs/}"); missing=("${missing[@]/#npm/}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node tools (local chain, compiler, peers), pinned by package-lock.json. A node_modules that is a
# link (a worktree sharing another checkout's tools) is that checkout's to install: npm ci here
# would empty the folder it points to.
if [ -L node_modules ]; then
  [ -x node_modules/.bin/anvil ] || echo "setup: node_modules links to a folder without the node tools" >&2
elif [ ! -x node_modules/.bin/anvil ] || [ ! -x node_modules/.bin/cast ] || [ ! -d node_modules/ethers ] \
   || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
