#!/usr/bin/env node
// Dravolk's local chain: anvil with the helper contract, a V2 and a V3 DEX, the launchpad, tokens and
// funded demo wallets. See devnet/README.md.
//
//   node devnet/devnet.mjs start [options]   start in the background, return when ready
//   node devnet/devnet.mjs run [options]     run in the foreground until SIGINT/SIGTERM
//   node devnet/devnet.mjs stop [--dir DIR]  stop a background (or foreground) devnet
//   node devnet/devnet.mjs status [--dir DIR]
//   node devnet/devnet.mjs compile           compile the contracts only (fills the cache)
//   node devnet/devnet.mjs abi               write contracts/abi/*.json and contracts/bin/Cps.bin from the compiled contracts
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, openSync, closeSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { compile, contractsDir, repoRoot } from './lib/compile.mjs';
import { rpc, startAnvil, stopAnvil } from './lib/anvil.mjs';
import { deployDevnet } from './lib/deploy.mjs';
import { startRelay } from './lib/relay.mjs';
import { startLaunchpadApi } from './lib/launchpad_api.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const DEFAULTS = { port: 8545, chainId: 31337, blockTime: 0, dir: join(here, 'state'), name: 'BSC', l2: false };

function usage(code = 2) {
  const text = `usage: node devnet/devnet.mjs <start|run|stop|status|compile|abi> [options]
  --port N          RPC port on 127.0.0.1 (default ${DEFAULTS.port})
  --chain-id N      chain ID (default ${DEFAULTS.chainId})
  --block-time N    seconds between blocks; 0 mines every transaction at once (default 0)
  --dir DIR         where the chain's files go (default devnet/state)
  --name NAME       chain name in the chain record (default ${DEFAULTS.name})
  --l2              mark the chain as a layer-2 chain in its record
  --timeout S       start: give up after S seconds (default 180)`;
  (code === 0 ? console.log : console.error)(text);
  process.exit(code);
}

function parseArgs(argv) {
  const opts = { ...DEFAULTS, timeout: 180 };
  const int = (v, name) => {
    if (!/^\d+$/.test(v ?? '')) throw new Error(`${name} needs a non-negative integer`);
    return Number(v);
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    switch (a) {
      case '--port': opts.port = int(argv[++i], a); break;
      case '--chain-id': opts.chainId = int(argv[++i], a); break;
      case '--block-time': opts.blockTime = int(argv[++i], a); break;
      case '--dir': opts.dir = resolve(argv[++i] ?? ''); break;
      case '--name': opts.name = argv[++i] ?? ''; break;
      case '--l2': opts.l2 = true; break;
      case '--timeout': opts.timeout = int(argv[++i], a); break;
      case '-h': case '--help': usage(0); break;
      default: throw new Error(`unknown option ${a}`);
    }
  }
  if (opts.port < 1 || opts.port > 65535) throw new Error('--port out of range');
  if (opts.chainId < 1) throw new Error('--chain-id must be positive');
  if (!opts.name) throw new Error('--name must not be empty');
  return opts;
}

const files = (dir) => ({
  dir,
  chain: join(dir, 'chain.json'),
  chainTable: join(dir, 'chain-table.json'),
  devnet: join(dir, 'devnet.json'),
  wallets: join(dir, 'wallets.txt'),
  pid: join(dir, 'devnet.pid'),
  ready: join(dir, 'ready'),
  log: join(dir, 'devnet.log'),
  anvilLog: join(dir, 'anvil.log'),
  relayLog: join(dir, 'relay.log'),
  launchpadLog: join(dir, 'launchpad.log'),
});

function writeAtomic(path, text, mode = 0o644) {
  const tmp = `${path}.tmp${process.pid}`;
  writeFileSync(tmp, text, { mode });
  chmodSync(tmp, mode);
  renameSync(tmp, path);
}

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === 'EPERM';
  }
}

function readPidFile(path) {
  if (!existsSync(path)) return null;
  const [runner, anvil] = readFileSync(path, 'utf8').trim().split(/\s+/).map(Number);
  return { runner, anvil };
}

function portFree(port) {
  return new Promise((res) => {
    const srv = createServer();
    srv.once('error', () => res(false));
    srv.listen(port, '127.0.0.1', () => srv.close(() => res(true)));
  });
}

/** The chain record in the chain table's format. */
function chainRecord(opts, url, d, relayUrl) {
  return {
    rpc: [url],
    name: opts.name,
    cps: d.contracts.cps,
    k: '',
    scan: '',
    weth: { name: 'BNB', addr: d.contracts.weth, decimals: 18, type: 0 },
    block_time: opts.blockTime || 1,
    chain_id: opts.chainId,
    l_2: opts.l2,
    routers: [
      { name: 'PancakeV2', addr: d.contracts.v2Router, type: 31 },
      { name: 'PancakeV3', addr: d.contracts.v3Factory, type: 32 },
      { name: 'FourMeme', addr: d.contracts.tokenManagerHelper, type: 42 },
    ],
    tokens: [
      { name: 'BNB', addr: d.contracts.weth, decimals: 18, type: 0 },
      { name: 'USDT', addr: d.tokens.USDT.address, decimals: 18, type: 1 },
    ],
    relay: relayUrl,
  };
}

/** Foreground: start anvil, deploy, write the files, then wait for a signal. */
async function run(opts) {
  const t0 = Date.now();
  const f = files(opts.dir);
  mkdirSync(f.dir, { recursive: true });
  const prev = readPidFile(f.pid);
  if (prev && alive(prev.runner)) throw new Error(`a devnet is already running from ${f.dir} (pid ${prev.runner})`);
  for (const p of [f.pid, f.ready, f.chain, f.chainTable, f.devnet, f.wallets]) rmSync(p, { force: true });
  if (!(await portFree(opts.port))) throw new Error(`port ${opts.port} on 127.0.0.1 is in use`);

  const log = (m) => console.log(`devnet: ${m}`);
  const artifacts = compile({ log });
  writeFileSync(f.anvilLog, '');
  const { child, url } = await startAnvil({ port: opts.port, chainId: opts.chainId, logFile: f.anvilLog });
  writeAtomic(f.pid, `${process.pid} ${child.pid}\n`);

  let stopping = false;
  let relay = null;
  let launchpadApi = null;
  const shutdown = async (code) => {
    if (stopping) return;
    stopping = true;
    await relay?.close();
    await launchpadApi?.close();
    await stopAnvil(child);
    for (const p of [f.pid, f.ready]) rmSync(p, { force: true });
    process.exit(code);
  };
  for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(sig, () => shutdown(0));
  child.on('exit', (code, signal) => {
    if (!stopping) {
      console.error(`devnet: anvil ended unexpectedly (${code ?? signal})`);
      shutdown(1);
    }
  });

  try {
    const d = await deployDevnet({ url, chainId: opts.chainId, artifacts, log });
    if (opts.blockTime > 0) {
      await rpc(url, 'evm_setAutomine', [false]);
      await rpc(url, 'evm_setIntervalMining', [opts.blockTime]);
    }
    relay = await startRelay({
      nodeUrl: url,
      logFile: f.relayLog,
      mining: () => ({ automine: opts.blockTime === 0, interval: opts.blockTime }),
    });
    launchpadApi = await startLaunchpadApi({
      chainId: opts.chainId,
      manager: d.launchpad.manager,
      signerKey: d.launchpad.signer.key,
      nextTokenId: d.launchpad.nextTokenId,
      logFile: f.launchpadLog,
    });
    const record = chainRecord(opts, url, d, relay.url);
    const seconds = (Date.now() - t0) / 1000;
    const description = {
      rpc: url,
      chainId: opts.chainId,
      name: opts.name,
      blockTime: opts.blockTime,
      l2: opts.l2,
      pid: process.pid,
      anvilPid: child.pid,
      startSeconds: seconds,
      files: { chain: f.chain, chainTable: f.chainTable, devnet: f.devnet, wallets: f.wallets, log: f.log, anvilLog: f.anvilLog, relayLog: f.relayLog, launchpadLog: f.launchpadLog },
      relay: { url: relay.url, token: relay.token },
      launchpadApi: { url: launchpadApi.url, token: launchpadApi.token },
      artifacts: join(repoRoot, 'devnet', 'out', `artifacts-${artifacts.hash}.json`),
      ...d,
      wallets: d.wallets.map((w) => w.address),
    };
    const keyLines = d.wallets.map((w) => `${w.address}----${w.key.slice(2)}`).join('\n');
    writeAtomic(f.wallets, keyLines, 0o600);
    writeAtomic(f.chain, JSON.stringify(record, null, 2) + '\n');
    writeAtomic(f.chainTable, JSON.stringify([record], null, 2) + '\n');
    writeAtomic(f.devnet, JSON.stringify(description, null, 2) + '\n', 0o600);
    writeAtomic(f.ready, `${url}\n`);
    console.log(`devnet: ready in ${seconds.toFixed(1)} s at ${url} (chain ID ${opts.chainId}, ${opts.blockTime ? `block time ${opts.blockTime} s` : 'automine'})`);
    console.log(`devnet: bundle relay ${relay.url} (token in ${f.devnet})`);
    console.log(`devnet: launchpad web service ${launchpadApi.url}`);
    console.log(`devnet: chain record ${f.chain}`);
    console.log(`devnet: everything else ${f.devnet}`);
    console.log(`devnet: demo wallets ${f.wallets}`);
  } catch (e) {
    console.error(`devnet: ${e.stack || e.message}`);
    await shutdown(1);
  }
}

/** Background: spawn `run` detached (its own process group), wait for the ready file. */
async function start(opts, argv) {
  const f = files(opts.dir);
  mkdirSync(f.dir, { recursive: true });
  const prev = readPidFile(f.pid);
  if (prev && alive(prev.runner)) throw new Error(`a devnet is already running from ${f.dir} (pid ${prev.runner})`);
  rmSync(f.ready, { force: true });
  const fd = openSync(f.log, 'w');
  const child = spawn(process.execPath, [fileURLToPath(import.meta.url), 'run', ...argv, '--dir', f.dir], {
    detached: true,
    stdio: ['ignore', fd, fd],
  });
  closeSync(fd);
  let exited = null;
  child.on('exit', (code, signal) => {
    exited = code ?? signal;
  });
  child.unref();
  const deadline = Date.now() + opts.timeout * 1000;
  while (!existsSync(f.ready)) {
    if (exited !== null) {
      throw new Error(`devnet failed to start (${exited}); see ${f.log}:\n${readFileSync(f.log, 'utf8').trimEnd().split('\n').slice(-20).join('\n')}`);
    }
    if (Date.now() > deadline) {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {}
      throw new Error(`devnet not ready after ${opts.timeout} s; see ${f.log}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  process.stdout.write(readFileSync(f.log, 'utf8').split('\n').filter((l) => / ready in |bundle relay|launchpad web service|chain record|everything else|demo wallets/.test(l)).join('\n') + '\n');
  console.log(`devnet: pid ${child.pid}; stop with: node devnet/devnet.mjs stop${opts.dir === DEFAULTS.dir ? '' : ` --dir ${opts.dir}`}`);
  // let the detached child keep running
  process.exit(0);
}

async function stop(opts) {
  const f = files(opts.dir);
  const pids = readPidFile(f.pid);
  if (!pids) {
    console.log(`devnet: not running (no ${f.pid})`);
    return;
  }
  const signalAll = (sig) => {
    for (const target of [-pids.runner, pids.runner, pids.anvil]) {
      if (!target) continue;
      try {
        process.kill(target, sig);
      } catch {}
    }
  };
  signalAll('SIGTERM');
  const deadline = Date.now() + 10000;
  while ((alive(pids.runner) || (pids.anvil && alive(pids.anvil))) && Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 50));
  }
  if (alive(pids.runner) || (pids.anvil && alive(pids.anvil))) {
    signalAll('SIGKILL');
    await new Promise((r) => setTimeout(r, 200));
  }
  for (const p of [f.pid, f.ready]) rmSync(p, { force: true });
  console.log('devnet: stopped');
}

function status(opts) {
  const f = files(opts.dir);
  const pids = readPidFile(f.pid);
  if (pids && alive(pids.runner) && existsSync(f.ready)) {
    console.log(`devnet: running (pid ${pids.runner}) at ${readFileSync(f.ready, 'utf8').trim()}`);
    return 0;
  }
  console.log(pids && alive(pids.runner) ? 'devnet: starting' : 'devnet: not running');
  return 1;
}

function writeAbis() {
  const artifacts = compile({ log: (m) => console.log(m) });
  const dir = join(contractsDir, 'abi');
  mkdirSync(dir, { recursive: true });
  for (const name of ['Cps', 'TokenManager', 'TokenManagerHelper', 'L1FeeOracle', 'TestToken']) {
    writeFileSync(join(dir, `${name}.json`), JSON.stringify(artifacts.contracts[name].abi, null, 2) + '\n');
  }
  // The helper contract's creation code, which dravolk-cli deploy-cps carries.
  const bin = join(contractsDir, 'bin');
  mkdirSync(bin, { recursive: true });
  writeFileSync(join(bin, 'Cps.bin'), artifacts.contracts.Cps.bytecode.replace(/^0x/, '') + '\n');
  console.log(`wrote ${dir} and ${bin}`);
}

async function main() {
  const [cmd, ...argv] = process.argv.slice(2);
  if (!cmd || cmd === '-h' || cmd === '--help') usage(cmd ? 0 : 2);
  const opts = parseArgs(argv);
  switch (cmd) {
    case 'start': return start(opts, argv.filter((a, i) => a !== '--dir' && argv[i - 1] !== '--dir' && a !== '--timeout' && argv[i - 1] !== '--timeout'));
    case 'run': return run(opts);
    case 'stop': return stop(opts);
    case 'status': process.exitCode = status(opts); return;
    case 'compile': compile({ log: (m) => console.log(m) }); console.log('compiled'); return;
    case 'abi': return writeAbis();
    default: usage();
  }
}

main().catch((e) => {
  console.error(`devnet: ${e.message}`);
  process.exit(1);
});
