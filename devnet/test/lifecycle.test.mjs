// The devnet command itself: background and foreground modes, the chain options, clean stops, and the
// same addresses on every start.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { rpc } from '../lib/anvil.mjs';
import { alive, devnetScript, freePort, startDevnet, stopDevnet } from '../lib/testkit.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(condition, what, timeoutMs = 120000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

/** The addresses a devnet made: contracts, tokens and pools. */
const addresses = (d) => ({ contracts: d.contracts, tokens: d.tokens, pools: d.pools, main: d.main, wallets: d.wallets });

describe('devnet lifecycle', () => {
  let background;

  it('starts in the background and stops leaving no process', async () => {
    background = await startDevnet();
    const { d, dir } = background;
    assert.equal(BigInt(await rpc(d.rpc, 'eth_chainId')), 31337n);
    assert.ok(alive(d.pid) && alive(d.anvilPid));
    await stopDevnet(dir);
    assert.ok(!alive(d.pid) && !alive(d.anvilPid));
    assert.ok(!existsSync(join(dir, 'devnet.pid')));
    await assert.rejects(rpc(d.rpc, 'eth_chainId'));
    // stopping again is harmless
    await stopDevnet(dir, { remove: true });
  });

  it('runs in the foreground with a block time, chain ID, name and layer-2 flag, and ends on SIGTERM', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'dravolk-devnet-'));
    const port = await freePort();
    const child = spawn(process.execPath, [devnetScript, 'run', '--port', String(port), '--dir', dir, '--block-time', '1', '--chain-id', '4242', '--name', 'LOCAL', '--l2'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (b) => (output += b));
    child.stderr.on('data', (b) => (output += b));
    const exited = new Promise((r) => child.once('exit', (code, signal) => r({ code, signal })));
    try {
      await until(() => existsSync(join(dir, 'ready')) || child.exitCode !== null, 'the devnet to be ready');
      assert.equal(child.exitCode, null, output);
      assert.match(output, /ready in [\d.]+ s at http:\/\/127\.0\.0\.1:\d+ \(chain ID 4242, block time 1 s\)/);
      const d = JSON.parse(readFileSync(join(dir, 'devnet.json'), 'utf8'));
      const record = JSON.parse(readFileSync(join(dir, 'chain.json'), 'utf8'));
      assert.deepEqual([record.name, record.block_time, record.l_2], ['LOCAL', 1, true]);
      assert.equal(BigInt(await rpc(d.rpc, 'eth_chainId')), 4242n);
      // blocks come without transactions
      const first = BigInt(await rpc(d.rpc, 'eth_blockNumber'));
      await until(async () => BigInt(await rpc(d.rpc, 'eth_blockNumber')) > first, 'a new block', 5000);
      // same deployer, same order: the same addresses as the first devnet (another chain ID changes none)
      assert.deepEqual(addresses(d), addresses(background.d));
      child.kill('SIGTERM');
      assert.deepEqual(await exited, { code: 0, signal: null });
      assert.ok(!alive(d.anvilPid), 'anvil ended with the runner');
      assert.ok(!existsSync(join(dir, 'devnet.pid')));
    } finally {
      if (child.exitCode === null) child.kill('SIGKILL');
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it('refuses bad options and a port in use', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'dravolk-devnet-'));
    const cases = [
      [['--port', 'x'], /--port needs a non-negative integer/],
      [['--block-time'], /--block-time needs a non-negative integer/],
      [['--frobnicate'], /unknown option --frobnicate/],
    ];
    for (const [args, pattern] of cases) {
      const { code, output } = await runCli(['start', '--dir', dir, ...args]);
      assert.equal(code, 1);
      assert.match(output, pattern);
    }
    const { createServer } = await import('node:net');
    const srv = createServer();
    await new Promise((r) => srv.listen(0, '127.0.0.1', r));
    try {
      const { code, output } = await runCli(['start', '--dir', dir, '--port', String(srv.address().port)]);
      assert.equal(code, 1);
      assert.match(output, /is in use/);
    } finally {
      srv.close();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

function runCli(args) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [devnetScript, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (b) => (output += b));
    child.stderr.on('data', (b) => (output += b));
    child.on('exit', (code) => resolve({ code, output }));
  });
}
