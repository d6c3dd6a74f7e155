#!/bin/sh
# Starts a devnet of its own, runs trade_bench against it (which runs peer_buy.mjs on the same node)
# and stops the devnet again.
#   bench/trade/run.sh [wallets]      (default 200; port $PORT or 18948)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
dir="$root/build/devnet-bench-trade"
port=${PORT:-18948}
node "$root/devnet/devnet.mjs" start --port "$port" --dir "$dir" >/dev/null
trap 'node "$root/devnet/devnet.mjs" stop --dir "$dir" >/dev/null 2>&1 || true' EXIT
DRAVOLK_DEVNET_JSON="$dir/devnet.json" DRAVOLK_PEER_SCRIPT="$root/bench/trade/peer_buy.mjs" \
  "$root/build/bench/trade/trade_bench" "$@"
