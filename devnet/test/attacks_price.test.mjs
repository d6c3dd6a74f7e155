// Front-runs against the price a wallet saw: an attacker trades just before the wallet's trade (on the
// local chain: one transaction after the other, the wallet's arguments fixed before the attacker moves).
// Whatever the attacker does, the wallet gets at least the quote it saw less its slippage, or its trade
// reverts and leaves it whole; Cps keeps nothing. A V3 trade at 0 % on an unmoved pool goes through.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { MaxUint256, ZeroAddress, parseEther } from 'ethers';
import { E18, devnetPerFile, connect, send, expectRevert, v3Path, joinBatchGroup, v2AmountOut } from '../lib/testkit.mjs';

let d;
let c;
let attacker;

const noFee = (isBuy) => ({ bps: 0n, minFee: 0n, maxFee: 0n, receiver: ZeroAddress, isBuy });
const less = (quote, bps) => (quote * (10000n - bps)) / 10000n;

devnetPerFile(async (dev) => {
  d = dev.d;
  c = connect(d);
  attacker = c.wallets[19];
  for (const k of ['USDT', 'DELTA', 'ALPHA', 'CHARLIE']) {
    await send(c.token(k, c.deployer).mint(attacker.address, (k === 'CHARLIE' ? 2000000000n : 10000000n) * E18));
    await send(c.token(k, attacker).approve(d.contracts.cps, MaxUint256));
  }
  await send(c.at('WETH9', d.contracts.weth, attacker).deposit({ value: parseEther('500') }));
  await send(c.at('WETH9', d.contracts.weth, attacker).approve(d.contracts.v2Router, MaxUint256));
  await send(c.token('ALPHA', attacker).approve(d.contracts.v2Router, MaxUint256));
});

/** A wallet's balance of each of `tokens` and of the native coin. */
async function balances(who, tokens) {
  const out = { native: await c.provider.getBalance(who) };
  for (const t of tokens) out[t] = await c.at('TestToken', t).balanceOf(who);
  return out;
}

describe('a V3 trade bounded by the quote the wallet saw', () => {
  const p = () => d.pools.v3Token;
  // the audit's sizes: a front-run that takes about 40 % and 75 % of the wallet's output
  const cases = [
    { name: 'buy of 400 USDT at 1 %', buy: true, amount: 400n * E18, bps: 100n, wallet: 3 },
    { name: 'buy of 5000 USDT at 10 %', buy: true, amount: 5000n * E18, bps: 1000n, wallet: 4 },
    { name: 'sell of 4000 DELTA at 1 %', buy: false, amount: 4000n * E18, bps: 100n, wallet: 5 },
    { name: 'sell of 50000 DELTA at 10 %', buy: false, amount: 50000n * E18, bps: 1000n, wallet: 6 },
  ];
  for (const k of cases) {
    for (const [size, frontRun] of [['a small', k.amount / 20n], ['a large', k.amount * 20n]]) {
      it(`${k.name} after ${size} front-run: at least the quote less the slippage, or nothing happens`, async () => {
        const w = c.wallets[k.wallet];
        const [tokenIn, tokenOut] = k.buy ? [p().base, p().token] : [p().token, p().base];
        await send(c.at('TestToken', tokenIn, w).approve(d.contracts.cps, MaxUint256));
        const path = v3Path(tokenIn, p().fee, tokenOut);
        const quote = await c.cps.getExpectedOut.staticCall(d.contracts.v3Factory, path, k.amount);
        const minOut = less(quote, k.bps);
        const cpsBefore = await balances(d.contracts.cps, [tokenIn, tokenOut]);
        // the attacker trades first, in the wallet's direction
        await send(c.cps.connect(attacker).buyV3Min(d.contracts.v3Factory, path, frontRun, 0, noFee(true)));
        const before = await balances(w.address, [tokenIn, tokenOut]);
        const trade = k.buy ? c.cps.connect(w).buyV3Min : c.cps.connect(w).sellV3Min;
        const tx = await trade(d.contracts.v3Factory, path, k.amount, minOut, noFee(k.buy), { gasLimit: 600000 });
        const rc = await tx.wait().catch((e) => e.receipt);
        const after = await balances(w.address, [tokenIn, tokenOut]);
        const got = after[tokenOut] - before[tokenOut];
        if (rc.status === 1) {
          assert.ok(got >= minOut, `got ${got}, at least ${minOut}`);
          assert.equal(before[tokenIn] - after[tokenIn], k.amount);
        } else {
          assert.equal(got, 0n, 'a reverted trade moves nothing');
          assert.equal(after[tokenIn], before[tokenIn]);
        }
        if (size === 'a large') assert.equal(rc.status, 0, 'a front-run beyond the slippage is refused');
        assert.deepEqual({ ...(await balances(d.contracts.cps, [tokenIn, tokenOut])), native: 0n }, { ...cpsBefore, native: 0n }, 'Cps keeps nothing');
      });
    }
  }

  it('at 0 % on an unmoved pool gets exactly the quote, native and token, buy and sell', async () => {
    const w = c.wallets[7];
    const n = d.pools.v3Native;
    for (const k of ['DELTA', 'USDT', 'CHARLIE']) await send(c.token(k, w).approve(d.contracts.cps, MaxUint256));
    const trades = [
      ['token buy', v3Path(p().base, p().fee, p().token), 100n * E18, true, 0n, p().token],
      ['token sell', v3Path(p().token, p().fee, p().base), 1000n * E18, false, 0n, p().base],
      ['native buy', v3Path(n.base, n.fee, n.token), E18, true, E18, n.token],
      ['native sell', v3Path(n.token, n.fee, n.base), 1000n * E18, false, 0n, ZeroAddress],
    ];
    for (const [name, path, amount, buy, value, outToken] of trades) {
      const quote = await c.cps.getExpectedOut.staticCall(d.contracts.v3Factory, path, amount);
      const before = outToken === ZeroAddress ? await c.provider.getBalance(w.address) : await c.at('TestToken', outToken).balanceOf(w.address);
      const f = buy ? c.cps.connect(w).buyV3Min : c.cps.connect(w).sellV3Min;
      const rc = await send(f(d.contracts.v3Factory, path, amount, quote, noFee(buy), { value }));
      const after = outToken === ZeroAddress ? (await c.provider.getBalance(w.address)) + rc.fee : await c.at('TestToken', outToken).balanceOf(w.address);
      assert.equal(after - before, quote, name);
    }
  });

  it('sellBatchV3Min refuses a batch that a front-run pushed below its least output', async () => {
    const members = [c.wallets[8], c.wallets[9]];
    for (const m of members) {
      await send(c.token('DELTA', m).approve(d.contracts.cps, MaxUint256));
      await joinBatchGroup(c.cps, d.chainId, m, c.main);
    }
    const path = v3Path(p().token, p().fee, p().base);
    const accounts = members.map((m) => ({ account: m.address, amount: 2000n * E18 }));
    const quote = await c.cps.getExpectedOut.staticCall(d.contracts.v3Factory, path, 4000n * E18);
    await send(c.cps.connect(attacker).sellV3Min(d.contracts.v3Factory, path, 80000n * E18, 0, noFee(false)));
    const before = await Promise.all(members.map((m) => c.token('DELTA').balanceOf(m.address)));
    await expectRevert(c.cps.connect(members[0]).sellBatchV3Min(d.contracts.v3Factory, path, accounts, less(quote, 100n)), /slippage/);
    assert.deepEqual(await Promise.all(members.map((m) => c.token('DELTA').balanceOf(m.address))), before);
    const fresh = await c.cps.getExpectedOut.staticCall(d.contracts.v3Factory, path, 4000n * E18);
    await send(c.cps.connect(members[0]).sellBatchV3Min(d.contracts.v3Factory, path, accounts, fresh));
  });
});

describe('the V2 batch sell bounded by the output it saw', () => {
  it('a sell into the pair and liquidity that restores its WBNB reserve cannot push the batch below 1 %', async () => {
    const p = d.pools.v2Native;
    const members = [c.wallets[11], c.wallets[12], c.wallets[13]];
    for (const m of members) {
      await send(c.token('ALPHA', m).approve(d.contracts.cps, MaxUint256));
      await joinBatchGroup(c.cps, d.chainId, m, c.main);
    }
    const accounts = members.map((m) => ({ account: m.address, amount: 10000n * E18 }));
    const pair = c.at('V2Pair', p.pair);
    const reserves = async () => {
      const [r0, r1] = await pair.getReserves();
      return BigInt(p.token) < BigInt(p.base) ? { token: r0, base: r1 } : { token: r1, base: r0 };
    };
    const seen = await reserves();
    const minOut = less(v2AmountOut(30000n * E18, seen.token, seen.base), 100n);
    // the attacker sells into the pair, then adds liquidity until its WBNB reserve is what the wallets saw
    await send(c.at('V2Router', d.contracts.v2Router, attacker).swapExactTokensForTokens(200000n * E18, 0, [p.token, p.base], attacker.address, MaxUint256));
    const moved = await reserves();
    const addBase = seen.base - moved.base;
    await send(c.at('V2Router', d.contracts.v2Router, attacker).addLiquidity(p.base, p.token, addBase, (addBase * moved.token) / moved.base + E18, 0, 0, attacker.address, MaxUint256));
    assert.ok((await reserves()).base >= seen.base - E18 / 1000n, 'the WBNB reserve looks as seen');
    const before = await Promise.all(members.map((m) => c.provider.getBalance(m.address)));
    await expectRevert(c.cps.connect(members[0]).swapTokenForEthsMin(d.contracts.v2Router, accounts, p.token, p.base, minOut, noFee(false)), /slippage/);
    const after = await Promise.all(members.map((m) => c.provider.getBalance(m.address)));
    for (let i = 1; i < members.length; i++) assert.equal(after[i], before[i], 'nobody sold below the bound');
    // the same batch at the restored pair's own quote goes through
    const now = await reserves();
    await send(c.cps.connect(members[0]).swapTokenForEthsMin(d.contracts.v2Router, accounts, p.token, p.base, less(v2AmountOut(30000n * E18, now.token, now.base), 100n), noFee(false)));
  });
});

describe('queryMaxPool', () => {
  it('picks the pool that holds the tokens, not a thin pool of another tier with more liquidity', async () => {
    const n = d.pools.v3Native;
    const factory = c.at('V3Factory', d.contracts.v3Factory, attacker);
    await send(factory.createPool(n.token, n.base, 10000));
    const thin = c.at('V3Pool', await factory.getPool(n.token, n.base, 10000), attacker);
    await send(c.token('CHARLIE', attacker).approve(await thin.getAddress(), MaxUint256));
    await send(c.at('WETH9', d.contracts.weth, attacker).approve(await thin.getAddress(), MaxUint256));
    // one WBNB against a billion CHARLIE: more liquidity than the real pool, at a price far from it
    const [a0, a1] = BigInt(n.token) < BigInt(n.base) ? [1000000000n * E18, E18] : [E18, 1000000000n * E18];
    await send(thin.addLiquidity(a0, a1));
    assert.ok((await thin.liquidity()) > (await c.at('V3Pool', n.pool).liquidity()), 'the thin pool has the most in-range liquidity');
    const found = await c.cps.queryMaxPool(d.contracts.v3Factory, n.base, n.token);
    assert.equal(found.pool, n.pool);
    assert.equal(found.fee, 2500n);
  });
});
