#!/usr/bin/env bash
# Installs what is missing, builds, starts the local chain and opens Dravolk on it: the local chain
# chosen, its RPC filled in and the demo main wallet's key set, so the main wallet's balance shows
# a few seconds after the window opens.
#
# Dravolk runs with a demo home directory of its own ($DRAVOLK_DEMO_HOME, default build/demo-home):
# its evm.conf is written there once, with the local chain and the demo key, and kept for the next
# runs. Your own ~/evm.conf is neither read nor written. To run Dravolk on your own configuration
# instead, start the binary directly: build/src/dravolk.
#
#   DRAVOLK_DEVNET_DIR   the local chain's directory (default devnet/state)
#   DRAVOLK_DEVNET_PORT  its RPC port (default 8545)
#   DRAVOLK_DEMO_HOME    the demo home directory (default build/demo-home)
# A local chain this script starts is stopped when the window closes; one already running is left.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
build=${BUILD_DIR:-build}
devdir=${DRAVOLK_DEVNET_DIR:-devnet/state}
port=${DRAVOLK_DEVNET_PORT:-8545}
home=${DRAVOLK_DEMO_HOME:-$build/demo-home}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "     scripts/screenshot.sh takes a picture of the window on a virtual display instead." >&2
  exit 1
fi

started=""
if node devnet/devnet.mjs status --dir "$devdir" >/dev/null 2>&1; then
  echo "run: the local chain in $devdir is already running"
else
  node devnet/devnet.mjs start --dir "$devdir" --port "$port"
  started=1
fi
stop_devnet() { [ -n "$started" ] && node devnet/devnet.mjs stop --dir "$devdir" >/dev/null 2>&1 || true; }
trap stop_devnet EXIT

# The first run writes the demo configuration: chain "BSC" (the local chain's record replaces the
# built-in BSC below), the local RPC and the demo main wallet's key, encrypted like every evm.conf.
mkdir -p "$home"
chmod 700 "$home"
if [ ! -e "$home/evm.conf" ]; then
  DEVNET_JSON="$devdir/devnet.json" CONF="$home/evm.conf" node -e '
    const fs = require("node:fs"), crypto = require("node:crypto");
    const devnet = JSON.parse(fs.readFileSync(process.env.DEVNET_JSON, "utf8"));
    const config = {settings_page: {UseProxy: false, ProxyPort: "", PrivateKey: devnet.main.key,
                                    ChainName: devnet.name, RpcText: devnet.rpc}};
    const key = Buffer.from(process.env.DRAVOLK_CONFIG_KEY && process.env.DRAVOLK_CONFIG_KEY.length === 16
                            ? process.env.DRAVOLK_CONFIG_KEY : "tqzrobma5k,39dpv", "latin1");
    const c = crypto.createCipheriv("aes-128-cbc", key, key);
    const data = Buffer.concat([c.update(JSON.stringify(config), "utf8"), c.final()]);
    fs.writeFileSync(process.env.CONF, data, {mode: 0o600});
  '
  echo "run: wrote the demo configuration $home/evm.conf"
fi

# The local chain's record (name, RPC, helper contract, DEX, launchpad and bundle relay addresses)
# joins the chain table through DRAVOLK_CHAINS; the local relay's access token comes through
# DRAVOLK_RELAY_TOKEN; the local launchpad web service, its token deployer and its token code hash
# through DRAVOLK_LAUNCHPAD_URL, DRAVOLK_LAUNCHPAD_DEPLOYER and DRAVOLK_LAUNCHPAD_CODE_HASH.
export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"  # found through HOME otherwise
# A value of devnet.json by its dotted path, e.g. relay.token; empty when absent.
devnet_value() { node -e 'const d = JSON.parse(require("node:fs").readFileSync(process.argv[1], "utf8"));
  process.stdout.write(String(process.argv[2].split(".").reduce((v, k) => v?.[k], d) ?? ""))' "$devdir/devnet.json" "$1"; }
HOME="$home" DRAVOLK_CHAINS="$devdir/chain.json" DRAVOLK_RELAY_TOKEN="$(devnet_value relay.token)" \
  DRAVOLK_LAUNCHPAD_URL="$(devnet_value launchpadApi.url)" \
  DRAVOLK_LAUNCHPAD_DEPLOYER="$(devnet_value launchpad.tokenDeployer)" \
  DRAVOLK_LAUNCHPAD_CODE_HASH="$(devnet_value launchpad.tokenCodeHash)" \
  "$build/src/dravolk"
