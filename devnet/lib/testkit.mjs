// Shared plumbing of the devnet tests: starting and stopping a devnet, contracts, amounts, expected values.
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import assert from 'node:assert/strict';
import { before, after } from 'node:test';
import { Contract, Wallet, AbiCoder, concat, getBytes, id, keccak256, toBeHex, zeroPadValue } from 'ethers';
import { makeProvider, receiptOf } from './deploy.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const devnetScript = join(here, '..', 'devnet.mjs');
const run = promisify(execFile);

export const E18 = 10n ** 18n;
export const Q96 = 1n << 96n;
export const MIN_SQRT_RATIO = 4295128739n;
export const MAX_SQRT_RATIO = 1461446703485210103287273052203988822378723970342n;

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

export function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === 'EPERM';
  }
}

/** Starts a devnet in the background in a new temporary directory; returns its description. */
/**
 * One devnet for a test file: started before its tests and stopped (its folder removed) after them.
 * `ready(dev)` runs once it is up, `stopped(dev)` once it is gone.
 */
export function devnetPerFile(ready, stopped) {
  let dev;
  before(async () => {
    dev = await startDevnet();
    await ready(dev);
  });
  after(async () => {
    if (!dev) return;
    await stopDevnet(dev.dir, { remove: true });
    if (stopped) await stopped(dev);
  });
}

export async function startDevnet(extraArgs = []) {
  const dir = mkdtempSync(join(tmpdir(), 'dravolk-devnet-'));
  const port = await freePort();
  await run(process.execPath, [devnetScript, 'start', '--port', String(port), '--dir', dir, ...extraArgs], { timeout: 170000 });
  const d = JSON.parse(readFileSync(join(dir, 'devnet.json'), 'utf8'));
  return { dir, port, d };
}

/** Stops the devnet; with `remove`, also deletes its directory. */
export async function stopDevnet(dir, { remove = false } = {}) {
  await run(process.execPath, [devnetScript, 'stop', '--dir', dir], { timeout: 30000 });
  if (remove) rmSync(dir, { recursive: true, force: true });
}

/** Everything a test needs to talk to the devnet. */
export function connect(d) {
  const provider = makeProvider(d.rpc, d.chainId);
  const artifacts = JSON.parse(readFileSync(d.artifacts, 'utf8')).contracts;
  const keyLines = readFileSync(d.files.wallets, 'utf8').split('\n');
  const wallets = keyLines.map((l) => new Wallet('0x' + l.split('----')[1], provider));
  const main = new Wallet(d.main.key, provider);
  const deployer = new Wallet(d.deployer.key, provider);
  const at = (name, address, runner = provider) => new Contract(address, artifacts[name].abi, runner);
  const cps = at('Cps', d.contracts.cps);
  const token = (key, runner = provider) => at('TestToken', d.tokens[key].address, runner);
  return { provider, artifacts, wallets, main, deployer, at, cps, token };
}

/** Sends a contract call and returns its successful receipt. */
export async function send(promise) {
  const tx = await promise;
  const r = await receiptOf(tx.provider ?? tx.runner.provider, tx.hash);
  assert.equal(r.status, 1, `transaction ${tx.hash} failed`);
  return r;
}

/** Expects the call to be refused with a revert text matching `pattern`. */
export async function expectRevert(promise, pattern) {
  await assert.rejects(promise, (e) => {
    const text = `${e.reason ?? ''} ${e.shortMessage ?? ''} ${e.message ?? ''}`;
    assert.match(text, pattern);
    return true;
  });
}

export function v2AmountOut(amountIn, reserveIn, reserveOut) {
  const withFee = amountIn * 9975n;
  return (withFee * reserveOut) / (reserveIn * 10000n + withFee);
}

/** The active fee: q = amount·bps/10000; maxFee when q > maxFee, else minFee when q < minFee. */
export function activeFee({ bps, minFee, maxFee }, amount) {
  const q = (amount * BigInt(bps)) / 10000n;
  if (q > maxFee) return maxFee;
  if (q < minFee) return minFee;
  return q;
}

const divUp = (a, b) => (a === 0n ? 0n : (a - 1n) / b + 1n);

/** Uniswap V3 exact-input step within one range of liquidity (no price limit reached). */
export function v3ExactIn({ sqrtP, liquidity, fee }, zeroForOne, amountIn) {
  const net = (amountIn * (1000000n - BigInt(fee))) / 1000000n;
  const num1 = liquidity << 96n;
  if (zeroForOne) {
    const next = divUp(num1 * sqrtP, num1 + net * sqrtP);
    return { next, out: (liquidity * (sqrtP - next)) / Q96 };
  }
  const next = sqrtP + (net * Q96) / liquidity;
  return { next, out: (num1 * (next - sqrtP)) / next / sqrtP };
}

export function isqrt(n) {
  if (n < 2n) return n;
  let x = n;
  let y = (x + 1n) / 2n;
  while (y < x) {
    x = y;
    y = (x + n / x) / 2n;
  }
  return x;
}

/** V3 path: tokenIn(20) ‖ fee(3) ‖ tokenOut(20). */
export function v3Path(tokenIn, fee, tokenOut) {
  return concat([tokenIn, zeroPadValue(toBeHex(fee), 3), tokenOut]);
}

export const coder = AbiCoder.defaultAbiCoder();

/** What a batch group's key signs to admit `member` to the group on the Cps at `cps`. */
/** What a group key signs to admit `member`: bound to the chain, the contract, the group's epoch and the
 *  member's join count (both 0 on a fresh contract). */
export function batchGroupDigest(chainId, cps, member, epoch = 0n, nonce = 0n) {
  return keccak256(coder.encode(['bytes32', 'uint256', 'address', 'address', 'uint256', 'uint256'], [id('Dravolk batch group'), chainId, cps, member, epoch, nonce]));
}

/** The group key's signature admitting `member` now (epoch and join count read from Cps). */
export async function joinSignature(cps, chainId, member, groupKey) {
  const epoch = await cps.batchGroupEpoch(groupKey.address);
  const nonce = await cps.batchJoinNonce(member);
  return groupKey.signMessage(getBytes(batchGroupDigest(chainId, await cps.getAddress(), member, epoch, nonce)));
}

/** `wallet` joins the batch group of `groupKey` (a Wallet), as the program's sell approval does. */
export async function joinBatchGroup(cps, chainId, wallet, groupKey) {
  const signature = await joinSignature(cps, chainId, wallet.address, groupKey);
  return send(cps.connect(wallet).authorizeBatch(groupKey.address, signature));
}
