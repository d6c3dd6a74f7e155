#!/bin/sh
# Starts a devnet of its own, runs tools_bench against it and stops it again.
#   bench/tools/run.sh [receivers] [wallets]      (defaults 3000 and 1000; port $PORT or 18947)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
dir="$root/build/devnet-bench-tools"
port=${PORT:-18947}
node "$root/devnet/devnet.mjs" start --port "$port" --dir "$dir" >/dev/null
trap 'node "$root/devnet/devnet.mjs" stop --dir "$dir" >/dev/null 2>&1 || true' EXIT
DRAVOLK_DEVNET_JSON="$dir/devnet.json" QT_QPA_PLATFORM=offscreen "$root/build/bench/tools/tools_bench" "$@"
