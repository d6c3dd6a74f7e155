// Starts and stops the local node (anvil from the npm package @foundry-rs/anvil).
import { spawn } from 'node:child_process';
import { openSync, closeSync, readFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { repoRoot } from './compile.mjs';

/**
 * The anvil binary of the platform package (@foundry-rs/anvil-<os>-<arch>), run directly so that its
 * pid is the node's own; the npm wrapper script is the fallback.
 */
function findAnvil() {
  const scope = join(repoRoot, 'node_modules', '@foundry-rs');
  if (existsSync(scope)) {
    for (const d of readdirSync(scope)) {
      const bin = join(scope, d, 'bin', 'anvil');
      if (d.startsWith('anvil-') && existsSync(bin)) return bin;
    }
  }
  return join(repoRoot, 'node_modules', '.bin', 'anvil');
}

export const anvilBin = findAnvil();

export async function rpc(url, method, params = []) {
  const res = await fetch(url, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method, params }),
  });
  const body = await res.json();
  if (body.error) throw new Error(`${method}: ${body.error.message}`);
  return body.result;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function tail(file) {
  if (!existsSync(file)) return '';
  const lines = readFileSync(file, 'utf8').trimEnd().split('\n');
  return lines.slice(-15).join('\n');
}

/**
 * Starts anvil on 127.0.0.1:port with automine and waits until it answers.
 * Returns { child, url }. The child stays in the caller's process group.
 */
export async function startAnvil({ port, chainId, logFile, timeoutMs = 30000 }) {
  if (!existsSync(anvilBin)) throw new Error(`${anvilBin} is missing; run npm ci`);
  const fd = openSync(logFile, 'a');
  const args = [
    '--host', '127.0.0.1',
    '--port', String(port),
    '--chain-id', String(chainId),
    '--accounts', '0',
    '--hardfork', 'cancun',
    '--gas-limit', '140000000', // BNB Smart Chain's block gas limit: a 200-wallet bundle fits
    // First in, first out: a bundle's transactions stay in the order the relay sends them.
    '--order', 'fifo',
  ];
  const child = spawn(anvilBin, args, { stdio: ['ignore', fd, fd] });
  closeSync(fd);
  let exited = null;
  child.on('exit', (code, signal) => {
    exited = { code, signal };
  });
  const url = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (exited) {
      throw new Error(`anvil exited (${exited.code ?? exited.signal}) on start:\n${tail(logFile)}`);
    }
    try {
      const id = await rpc(url, 'eth_chainId');
      if (BigInt(id) === BigInt(chainId)) return { child, url };
      throw new Error(`port ${port} answers with chain ID ${BigInt(id)}, not ${chainId}`);
    } catch (e) {
      if (e.message.startsWith('port ')) {
        child.kill('SIGKILL');
        throw e;
      }
    }
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`anvil did not answer on ${url} within ${timeoutMs} ms:\n${tail(logFile)}`);
    }
    await sleep(50);
  }
}

/** Ends anvil: SIGTERM, then SIGKILL after a grace period. */
export async function stopAnvil(child, graceMs = 3000) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const done = new Promise((r) => child.once('exit', r));
  child.kill('SIGTERM');
  const timer = setTimeout(() => child.kill('SIGKILL'), graceMs);
  await done;
  clearTimeout(timer);
}
