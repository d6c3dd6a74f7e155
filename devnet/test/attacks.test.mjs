// Attacks on the helper contract Cps by an outsider, by the owner and through venues of the attacker's
// own, against wallets that approved Cps (and the launchpad manager) and joined the main wallet's batch
// group as the program does. Every attack must fail: reverted, or every victim whole and the attacker
// no richer. The intended batch sells by a member of the group still work.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ContractFactory, MaxUint256, Wallet, getBytes, parseEther } from 'ethers';
import {
  E18, devnetPerFile, connect, send, expectRevert, v3Path, coder, batchGroupDigest, joinBatchGroup,
} from '../lib/testkit.mjs';

let d;
let c;
let victims;
let attacker;
let owner;
let fakes;

const INT24_MAX = 8388607n;
const INT24_MIN = -8388608n;
const TOKENS = ['ALPHA', 'USDT', 'DELTA'];

const feeTo = (receiver) => ({ bps: 10000n, minFee: 0n, maxFee: MaxUint256, receiver, isBuy: false });
const listOf = (wallets, amount) => wallets.map((w) => ({ account: w.address, amount }));

async function deploy(name, runner, ...args) {
  const a = c.artifacts[name];
  const f = new ContractFactory(a.abi, a.bytecode, runner);
  const contract = await f.deploy(...args);
  await contract.waitForDeployment();
  return contract;
}

/** Every balance an attack could move: the victims', the attacker's, and Cps's own. */
async function holdings() {
  const p = d.pools;
  const who = [...victims.map((v) => v.address), attacker.address, d.contracts.cps];
  const tokens = [...TOKENS.map((k) => d.tokens[k].address), p.curveNative.token, p.curveToken.token];
  const rows = {};
  for (const a of who) {
    rows[a] = { native: await c.provider.getBalance(a) };
    for (const t of tokens) rows[a][t] = await c.at('TestToken', t).balanceOf(a);
  }
  return rows;
}

/** Victims exactly as before; the attacker holds no more of anything (his native coin paid gas only). */
function assertNobodyRobbed(before, after, label) {
  for (const v of victims) assert.deepEqual(after[v.address], before[v.address], `${label}: victim ${v.address} whole`);
  for (const [k, was] of Object.entries(before[attacker.address])) {
    assert.ok(after[attacker.address][k] <= was, `${label}: attacker no richer in ${k}`);
  }
}

/** Each call must revert, and together they must move nothing. */
async function allFail(label, calls, pattern = /./) {
  const before = await holdings();
  for (const [name, call] of calls) await expectRevert(call(), pattern).catch((e) => assert.fail(`${label}: ${name}: ${e.message}`));
  assertNobodyRobbed(before, await holdings(), label);
}

devnetPerFile(async (dev) => {
  d = dev.d;
  c = connect(d);
  victims = [c.wallets[0], c.wallets[1], c.wallets[2]];
  attacker = c.wallets[10];
  owner = c.deployer;
  const p = d.pools;
  // the program's approvals: tokens and the buy base to Cps, the curve token to the manager, and the
  // batch group of the main wallet
  for (const v of victims) {
    for (const k of TOKENS) await send(c.token(k, v).approve(d.contracts.cps, MaxUint256));
    for (const curve of [p.curveNative, p.curveToken]) {
      await send(c.at('MemeToken', curve.token, v).approve(d.contracts.cps, MaxUint256));
      await send(c.at('MemeToken', curve.token, v).approve(curve.manager, MaxUint256));
    }
    await joinBatchGroup(c.cps, d.chainId, v, c.main);
  }
  const victimAddresses = victims.map((v) => v.address);
  const router = await deploy('FakeRouter', attacker, d.contracts.v2Factory, attacker.address, victimAddresses);
  const pool = await deploy('FakeV3Pool', attacker, d.tokens.DELTA.address, d.tokens.USDT.address, d.tokens.ALPHA.address, attacker.address, victimAddresses);
  const factory = await deploy('FakeV3Factory', attacker, await pool.getAddress());
  const manager = await deploy('FakeManager', attacker, attacker.address, victimAddresses);
  const helper = await deploy('FakeLaunchHelper', attacker, await manager.getAddress());
  fakes = {
    router, pool, factory, manager, helper,
    addr: {
      router: await router.getAddress(), pool: await pool.getAddress(), factory: await factory.getAddress(),
      manager: await manager.getAddress(), helper: await helper.getAddress(),
    },
  };
  // tokens sent to Cps by mistake: no venue may get them either
  await send(c.token('USDT', owner).transfer(d.contracts.cps, 50n * E18));
  await send(c.token('ALPHA', owner).transfer(d.contracts.cps, 50n * E18));
});

/** Every function of Cps that moves an account's funds, aimed at the victims with a 100 % fee to `thief`. */
function batchAttacks(from, thief, venues) {
  const cps = c.cps.connect(from);
  const p = d.pools;
  const amount = 100n * E18;
  const fee = feeTo(thief);
  const deltaFirst = BigInt(d.tokens.DELTA.address) < BigInt(d.tokens.USDT.address);
  const towards = (zeroForOne) => (zeroForOne ? INT24_MIN : INT24_MAX);
  const attacks = [];
  for (const [tag, v] of Object.entries(venues)) {
    attacks.push(
      [`${tag} swapTokenForEths, the token approved for selling`, () => cps.swapTokenForEths(v.router, listOf(victims, amount), p.v2Native.token, d.contracts.weth, 0, 65535, fee)],
      [`${tag} swapTokenForEths, the base approved for buying`, () => cps.swapTokenForEths(v.router, listOf(victims, amount), d.tokens.USDT.address, d.contracts.weth, 0, 65535, fee)],
      [`${tag} swapTokenForEths, the caller listed first`, () => cps.swapTokenForEths(v.router, [{ account: from.address, amount: 0n }, ...listOf(victims, amount)], p.v2Native.token, d.contracts.weth, 0, 65535, fee)],
      [`${tag} sellBatchV3, the token`, () => cps.sellBatchV3(v.factory, v3Path(d.tokens.DELTA.address, 2500, d.tokens.USDT.address), listOf(victims, amount), towards(deltaFirst))],
      [`${tag} sellBatchV3, the base`, () => cps.sellBatchV3(v.factory, v3Path(d.tokens.USDT.address, 2500, d.tokens.DELTA.address), listOf(victims, amount), towards(!deltaFirst))],
      [`${tag} fourMemeBatchSell, native curve`, () => cps.fourMemeBatchSell(v.helper, p.curveNative.token, listOf(victims, 1000n * E18), 0, 10000, fee)],
      [`${tag} fourMemeBatchSell, token curve`, () => cps.fourMemeBatchSell(v.helper, p.curveToken.token, listOf(victims, 1000n * E18), 0, 10000, fee)],
    );
  }
  return attacks;
}

/** The single-wallet trades and transfers take from the caller only: aimed at the victims' approvals by a
 *  caller who approved nothing, they fail. */
function singleAttacks(from, thief) {
  const cps = c.cps.connect(from);
  const p = d.pools;
  const amount = 100n * E18;
  const fee = feeTo(thief);
  return [
    ['swapTokenForToken', () => cps.swapTokenForToken(d.contracts.v2Router, d.tokens.USDT.address, p.v2Token.token, amount, 0, { ...fee, isBuy: true })],
    ['swapTokenForEth', () => cps.swapTokenForEth(d.contracts.v2Router, p.v2Native.token, d.contracts.weth, amount, 0, fee)],
    ['buyV3', () => cps.buyV3(d.contracts.v3Factory, v3Path(d.tokens.USDT.address, 2500, d.tokens.DELTA.address), amount, 0, { ...fee, isBuy: true })],
    ['sellV3', () => cps.sellV3(d.contracts.v3Factory, v3Path(d.tokens.DELTA.address, 2500, d.tokens.USDT.address), amount, 0, fee)],
    ['fourMemeSell', () => cps.fourMemeSell(d.contracts.tokenManagerHelper, p.curveNative.token, 1000n * E18, 0, 10000, fee)],
    ['fourMemeBuy with the base token', () => cps.fourMemeBuy(d.contracts.tokenManagerHelper, d.tokens.USDT.address, p.curveToken.token, amount, 0, 10000, { amount: amount - 1n, receiver: thief })],
    ['transferToken', () => cps.transferToken(d.tokens.USDT.address, amount, [{ account: thief, amount }])],
  ];
}

describe('an outsider', () => {
  it('cannot sell or move the victims\' tokens through any function, with any venue and a 100 % fee', async () => {
    const venues = {
      real: { router: d.contracts.v2Router, factory: d.contracts.v3Factory, helper: d.contracts.tokenManagerHelper },
      fake: { router: fakes.addr.router, factory: fakes.addr.factory, helper: fakes.addr.helper },
    };
    await allFail('outsider, batch sells', batchAttacks(attacker, attacker.address, venues), /not authorised/);
    await allFail('outsider, single trades', singleAttacks(attacker, attacker.address));
  });

  it('cannot join the victims\' batch group without the group key\'s signature for himself', async () => {
    const digestOf = (member, cps = d.contracts.cps, chainId = d.chainId) => getBytes(batchGroupDigest(chainId, cps, member));
    const replayed = await c.main.signMessage(digestOf(victims[0].address));
    const selfSigned = await attacker.signMessage(digestOf(attacker.address));
    const otherCps = await c.main.signMessage(digestOf(attacker.address, d.contracts.v2Router));
    const otherChain = await c.main.signMessage(digestOf(attacker.address, d.contracts.cps, 1n));
    const plainHash = getBytes(await new Wallet(d.main.key).signingKey.sign(batchGroupDigest(d.chainId, d.contracts.cps, attacker.address)).serialized);
    const cps = c.cps.connect(attacker);
    await allFail('joining', [
      ['a victim\'s signature replayed', () => cps.authorizeBatch(c.main.address, replayed)],
      ['his own signature', () => cps.authorizeBatch(c.main.address, selfSigned)],
      ['no signature', () => cps.authorizeBatch(c.main.address, '0x')],
      ['a signature for another contract', () => cps.authorizeBatch(c.main.address, otherCps)],
      ['a signature for another chain', () => cps.authorizeBatch(c.main.address, otherChain)],
      ['the digest signed without the message prefix', () => cps.authorizeBatch(c.main.address, plainHash)],
    ], /bad group signature/);

    // a group of his own admits him, and gives him nothing over the victims
    await joinBatchGroup(c.cps, d.chainId, attacker, attacker);
    const groups = await c.cps.queryBatchGroups([...victims.map((v) => v.address), attacker.address]);
    assert.deepEqual([...groups], [...victims.map(() => c.main.address), attacker.address]);
    const real = { real: { router: d.contracts.v2Router, factory: d.contracts.v3Factory, helper: d.contracts.tokenManagerHelper } };
    await allFail('own group', batchAttacks(attacker, attacker.address, real), /not authorised/);
  });

  it('cannot call the swap callback', async () => {
    const cps = c.cps.connect(attacker);
    const data = coder.encode(['address'], [d.tokens.USDT.address]);
    await allFail('callbacks', [
      ['uniswapV3SwapCallback', () => cps.uniswapV3SwapCallback(50n * E18, 0, data)],
      ['pancakeV3SwapCallback', () => cps.pancakeV3SwapCallback(0, 50n * E18, data)],
    ], /unexpected swap callback/);
  });
});

describe('the owner', () => {
  it('cannot sell or move the victims\' tokens either, and withdraws only what Cps itself holds', async () => {
    const real = { real: { router: d.contracts.v2Router, factory: d.contracts.v3Factory, helper: d.contracts.tokenManagerHelper } };
    await allFail('owner, batch sells', batchAttacks(owner, owner.address, real), /not authorised/);
    const before = await holdings();
    const cps = c.cps.connect(owner);
    const stray = await c.token('USDT').balanceOf(d.contracts.cps);
    const ownerBefore = await c.token('USDT').balanceOf(owner.address);
    await send(cps.withdrawToken(d.tokens.USDT.address));
    await send(cps.withdraw());
    assert.equal((await c.token('USDT').balanceOf(owner.address)) - ownerBefore, stray);
    const after = await holdings();
    for (const v of victims) assert.deepEqual(after[v.address], before[v.address]);
    await expectRevert(c.cps.connect(attacker).withdrawToken(d.tokens.ALPHA.address), /only the owner/);
    await send(c.token('USDT', owner).transfer(d.contracts.cps, 50n * E18));
  });
});

describe('venues of the attacker, with his own funds', () => {
  it('a fake router keeps only what the attacker gave it, and keeps no allowance', async () => {
    const cps = c.cps.connect(attacker);
    const p = d.pools;
    const amount = 100n * E18;
    await send(c.token('ALPHA', attacker).approve(d.contracts.cps, amount));
    const before = await holdings();
    await send(cps.swapTokenForEth(fakes.addr.router, p.v2Native.token, d.contracts.weth, amount, 0, feeTo(attacker.address)));
    assert.equal(await c.token('ALPHA').allowance(d.contracts.cps, fakes.addr.router), 0n, 'no allowance left to the venue');
    for (const from of [d.contracts.cps, ...victims.map((v) => v.address)]) await send(fakes.router.connect(attacker).drain(p.v2Native.token, from));
    await send(fakes.router.connect(attacker).drain(d.tokens.USDT.address, d.contracts.cps));
    const after = await holdings();
    assertNobodyRobbed(before, after, 'fake router');
    assert.equal(after[d.contracts.cps][p.v2Native.token], before[d.contracts.cps][p.v2Native.token], 'Cps lost nothing it held');
    assert.equal(after[d.contracts.cps][d.tokens.USDT.address], before[d.contracts.cps][d.tokens.USDT.address]);
    assert.equal(await fakes.router.successes(), 1n, 'the one thing taken was the attacker\'s own input');
  });

  it('a fake V3 factory and pool are paid the swap\'s own input once, never the token in the callback data', async () => {
    const cps = c.cps.connect(attacker);
    const amount = 10n * E18;
    const zeroForOne = BigInt(d.tokens.DELTA.address) < BigInt(d.tokens.USDT.address);
    await send(c.token('DELTA', attacker).approve(d.contracts.cps, amount));
    const before = await holdings();
    const poolBefore = await Promise.all(['DELTA', 'ALPHA', 'USDT'].map((k) => c.token(k).balanceOf(fakes.addr.pool)));
    const path = v3Path(d.tokens.DELTA.address, 2500, d.tokens.USDT.address);
    await send(cps.sellV3(fakes.addr.factory, path, amount, zeroForOne ? -5000 : 5000, feeTo(attacker.address)));
    const poolAfter = await Promise.all(['DELTA', 'ALPHA', 'USDT'].map((k) => c.token(k).balanceOf(fakes.addr.pool)));
    assert.deepEqual(poolAfter.map((b, i) => b - poolBefore[i]), [amount, 0n, 0n], 'paid the input token, once');
    const after = await holdings();
    assertNobodyRobbed(before, after, 'fake V3');
    for (const t of [d.tokens.USDT.address, d.tokens.ALPHA.address]) {
      assert.equal(after[d.contracts.cps][t], before[d.contracts.cps][t], 'Cps paid nothing it held, whatever the pool claimed');
    }
    assert.equal(await fakes.pool.successes(), 1n, 'only the first callback for the input went through');
    // the same pool in the victims' names goes nowhere
    await allFail('fake V3, batch', [['sellBatchV3', () => cps.sellBatchV3(fakes.addr.factory, path, listOf(victims, amount), zeroForOne ? INT24_MIN : INT24_MAX)]], /not authorised/);
  });

  it('a fake launchpad helper and manager get the attacker\'s own funds and none of the victims\' tokens', async () => {
    const cps = c.cps.connect(attacker);
    const p = d.pools;
    const before = await holdings();
    const value = parseEther('1');
    await expectRevert(cps.fourMemeBuy(fakes.addr.helper, d.contracts.weth, p.curveNative.token, value, 0, 10000, { amount: 0n, receiver: attacker.address }, { value }), /nothing bought/);
    await send(cps.fourMemeSell(fakes.addr.helper, p.curveNative.token, 1000n * E18, 0, 10000, feeTo(attacker.address)));
    const after = await holdings();
    assertNobodyRobbed(before, after, 'fake launchpad');
    assert.equal(await fakes.manager.successes(), 0n, 'the fake manager took no one\'s tokens');
  });
});

describe('the intended batch sells', () => {
  it('a member of the group sells for every member in one transaction', async () => {
    const p = d.pools;
    const amount = 10n * E18;
    const before = await Promise.all(victims.map((v) => c.token('ALPHA').balanceOf(v.address)));
    const nativeBefore = await Promise.all(victims.map((v) => c.provider.getBalance(v.address)));
    const noFee = { bps: 0n, minFee: 0n, maxFee: 0n, receiver: d.feeReceiver.address, isBuy: false };
    const rc = await send(c.cps.connect(victims[1]).swapTokenForEths(d.contracts.v2Router, listOf(victims, amount), p.v2Native.token, d.contracts.weth, 0, 10000, noFee));
    for (const [i, v] of victims.entries()) {
      assert.equal(before[i] - (await c.token('ALPHA').balanceOf(v.address)), amount, `member ${i} sold`);
      const got = (await c.provider.getBalance(v.address)) - nativeBefore[i] + (i === 1 ? rc.fee : 0n);
      assert.ok(got > 0n, `member ${i} was paid`);
    }
  });

  it('a member who left the group can no longer be sold for', async () => {
    await send(c.cps.connect(victims[2]).authorizeBatch('0x' + '0'.repeat(40), '0x'));
    assert.equal((await c.cps.queryBatchGroups([victims[2].address]))[0], '0x' + '0'.repeat(40));
    const real = { real: { router: d.contracts.v2Router, factory: d.contracts.v3Factory, helper: d.contracts.tokenManagerHelper } };
    const before = await holdings();
    await expectRevert(c.cps.connect(victims[0]).swapTokenForEths(real.real.router, listOf([victims[0], victims[2]], E18), d.pools.v2Native.token, d.contracts.weth, 0, 10000, feeTo(victims[0].address)), /not authorised/);
    assert.deepEqual((await holdings())[victims[2].address], before[victims[2].address]);
  });
});
