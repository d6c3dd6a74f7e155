// Starts a devnet and proves the contracts on it through ethers: every transaction and query of the
// helper contract Cps, the launchpad's creation flow, the L1 fee oracle, and the devnet's own files.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { Interface, MaxUint256, ZeroAddress, getAddress, getBytes, parseEther, Wallet } from 'ethers';
import { encodeCreateArgs, signCreateArgs, predictToken } from '../lib/launchpad.mjs';
import {
  E18, Q96, MIN_SQRT_RATIO, MAX_SQRT_RATIO, devnetPerFile, connect, send, expectRevert, alive,
  v2AmountOut, activeFee, v3ExactIn, isqrt, v3Path, coder, joinBatchGroup,
} from '../lib/testkit.mjs';

let d;
let c;

devnetPerFile(async (dev) => {
  d = dev.d;
  c = connect(d);
}, () => {
  assert.equal(alive(d.pid), false, 'the devnet runner is gone');
  assert.equal(alive(d.anvilPid), false, 'anvil is gone');
});

const FEE = (receiver, over = {}) => ({ bps: 30n, minFee: 0n, maxFee: 10n ** 30n, receiver, isBuy: false, ...over });

async function nativeBalance(a) {
  return c.provider.getBalance(a);
}
async function tokenBalance(key, a) {
  return c.token(key).balanceOf(a);
}
async function erc20Balance(tokenAddress, a) {
  return c.at('TestToken', tokenAddress).balanceOf(a);
}

describe('interface', () => {
  const tupleStable = '(uint256,address)';
  const tupleActive = '(int64,uint256,uint256,address,bool)';
  const tupleAccount = '(address,uint256)';
  const poolInfo = '(address,address,address,uint256,uint256,uint256,uint256,uint8,uint8,uint256,uint256)';
  const expected = [
    ['queryETH(address[])', 'view', 'uint256[]'],
    ['queryETHAndToken(address[],address,address,bool)', 'view', '(uint256,uint256,uint256,bool,bool)[]'],
    ['queryETHAndToken(address[],address,address,address,bool)', 'view', '(uint256,uint256,uint256,bool,bool)[]'],
    ['queryTokens(address[])', 'view', '(string,string,uint8,uint256)[]'],
    ['queryPool(address,address,address)', 'view', 'uint256,uint256,uint256,uint256'],
    ['queryMaxPool(address,address,address)', 'view', poolInfo],
    ['getPoolInfo(address)', 'view', poolInfo],
    ['getFourMemePool(address,address)', 'view', 'uint256,address,address,uint256,uint256,uint256,uint256,uint256,uint256,uint256,uint256,bool'],
    ['queryWalletToken(address,address,bool)', 'view', '(uint256,uint256,string,string,uint8,uint256,bool)'],
    ['queryWalletTokens(address[],address)', 'view', '(string,string,uint8,uint256),(uint256,uint256,bool)[]'],
    [`swapEthForToken(address,address,address,uint256,${tupleStable})`, 'payable', ''],
    [`swapTokenForToken(address,address,address,uint256,uint256,${tupleActive})`, 'nonpayable', ''],
    [`swapTokenForEth(address,address,address,uint256,uint256,${tupleActive})`, 'nonpayable', ''],
    [`swapTokenForEths(address,${tupleAccount}[],address,address,uint256,uint16,${tupleActive})`, 'payable', ''],
    [`buyV3(address,bytes,int256,int24,${tupleActive})`, 'payable', ''],
    [`sellV3(address,bytes,int256,int24,${tupleActive})`, 'payable', ''],
    [`sellBatchV3(address,bytes,${tupleAccount}[],int24)`, 'nonpayable', ''],
    [`fourMemeBuy(address,address,address,uint256,uint256,uint256,${tupleStable})`, 'payable', ''],
    [`fourMemeSell(address,address,uint256,uint256,uint256,${tupleActive})`, 'nonpayable', ''],
    [`transferETH(${tupleAccount}[])`, 'payable', ''],
    [`transferToken(address,uint256,${tupleAccount}[])`, 'nonpayable', ''],
    ['authorizeBatch(address,bytes)', 'nonpayable', ''],
    ['queryBatchGroups(address[])', 'view', 'address[]'],
  ];

  it('declares every function with its signature, mutability and result types', () => {
    const iface = new Interface(c.artifacts.Cps.abi);
    for (const [sig, mutability, outputs] of expected) {
      const f = iface.getFunction(sig);
      assert.ok(f, `${sig} is declared`);
      assert.equal(f.stateMutability, mutability, sig);
      assert.equal(f.outputs.map((o) => o.format('sighash')).join(','), outputs, `${sig} returns`);
    }
    for (const name of ['fourMemeBatchSell', 'getExpectedOut', 'calculateSqrtPriceLimit', 'getPoolState', 'queryToken', 'owner', 'withdraw', 'withdrawToken', 'uniswapV3SwapCallback', 'pancakeV3SwapCallback']) {
      assert.ok(iface.getFunction(name), `${name} is declared`);
    }
    assert.ok(c.artifacts.Cps.abi.some((e) => e.type === 'receive'), 'receives the native coin');
  });

  it('lists the two queryETHAndToken forms in order, and the committed ABI is the compiled one', () => {
    const forms = c.artifacts.Cps.abi.filter((e) => e.name === 'queryETHAndToken').map((e) => e.inputs.length);
    assert.deepEqual(forms, [4, 5]);
    const committed = JSON.parse(readFileSync(new URL('../../contracts/abi/Cps.json', import.meta.url), 'utf8'));
    assert.deepEqual(committed, c.artifacts.Cps.abi, 'contracts/abi/Cps.json is current (node devnet/devnet.mjs abi)');
    const code = readFileSync(new URL('../../contracts/bin/Cps.bin', import.meta.url), 'utf8').trim();
    assert.equal('0x' + code, c.artifacts.Cps.bytecode, 'contracts/bin/Cps.bin is current (node devnet/devnet.mjs abi)');
  });

  it('names the tuple components', () => {
    const components = new Map();
    const walk = (params) => {
      for (const p of params) {
        if (p.components) {
          components.set(p.internalType.replace(/^struct \w+\./, '').replace(/\[\]$/, ''), p.components.map((x) => x.name).join(','));
          walk(p.components);
        }
      }
    };
    for (const e of c.artifacts.Cps.abi) walk([...(e.inputs ?? []), ...(e.outputs ?? [])]);
    assert.deepEqual(Object.fromEntries(components), {
      CPSStableFeeInfo: 'amount,receiver',
      CPSActiveFeeInfo: 'bps,minFee,maxFee,receiver,isBuy',
      CPSSwapAccount: 'account,amount',
      CPSWalletInfo: 'ethAmount,tokenAmount,tokenApproved',
      CPSWalletAmount: 'ethBalance,baseTokenBalance,tokenBalance,approveSell,approveBuy',
      CPSTokenInfo: 'name,symbol,decimals,totalSupply',
      CPSWalletToken: 'ethAmount,tokenAmount,name,symbol,decimals,totalSupply,approved',
      CPSPoolInfo: 'pool,token0,token1,fee,amount0,amount1,price,decimals0,decimals1,token0Supply,token1Supply',
    });
    const f = new Interface(c.artifacts.Cps.abi).getFunction('getFourMemePool');
    assert.deepEqual(f.outputs.map((o) => o.name), ['version', 'tokenManager', 'quote', 'lastPrice', 'tradingFeeRate', 'minTradingFee', 'launchTime', 'offers', 'maxOffers', 'funds', 'maxFunds', 'liquidityAdded']);
  });
  it('deploys code that a public chain accepts, with 1000 bytes to spare, and its reader', async () => {
    // EIP-170: 24576 bytes of runtime code per contract
    const size = async (a) => (getBytes(await c.provider.getCode(a))).length;
    const cps = await size(d.contracts.cps);
    const reader = await size(await c.cps.reader());
    assert.ok(cps > 0 && cps <= 24576 - 1000, `Cps is ${cps} bytes`);
    assert.ok(reader > 0 && reader <= 24576, `CpsReader is ${reader} bytes`);
  });
});

describe('devnet files', () => {
  it('writes the chain record in the chain-table format', () => {
    const record = JSON.parse(readFileSync(d.files.chain, 'utf8'));
    assert.deepEqual(Object.keys(record), ['rpc', 'name', 'cps', 'k', 'scan', 'weth', 'block_time', 'chain_id', 'l_2', 'routers', 'tokens', 'relay']);
    assert.deepEqual(record.rpc, [d.rpc]);
    assert.equal(record.cps, d.contracts.cps);
    assert.deepEqual(record.weth, { name: 'BNB', addr: d.contracts.weth, decimals: 18, type: 0 });
    assert.equal(record.block_time, 1);
    assert.equal(record.l_2, false);
    assert.deepEqual(record.routers.map((r) => [r.addr, r.type]), [[d.contracts.v2Router, 31], [d.contracts.v3Factory, 32], [d.contracts.tokenManagerHelper, 42]]);
    assert.deepEqual(record.tokens.map((t) => [t.name, t.addr, t.decimals]), [['BNB', d.contracts.weth, 18], ['USDT', d.tokens.USDT.address, 18]]);
    assert.deepEqual(JSON.parse(readFileSync(d.files.chainTable, 'utf8')), [record]);
  });

  it('writes the demo wallets as address----key lines, owner-only', () => {
    const text = readFileSync(d.files.wallets, 'utf8');
    assert.equal(statSync(d.files.wallets).mode & 0o777, 0o600);
    assert.equal(statSync(d.files.devnet).mode & 0o777, 0o600);
    const lines = text.split('\n');
    assert.equal(lines.length, 20);
    assert.ok(!text.endsWith('\n'));
    for (const [i, line] of lines.entries()) {
      const [address, key] = line.split('----');
      assert.match(key, /^[0-9a-f]{64}$/);
      assert.equal(address, new Wallet('0x' + key).address);
      assert.equal(address, d.wallets[i]);
    }
  });

  it('funds the wallets and seeds every venue', async () => {
    for (const a of [d.main.address, ...d.wallets]) {
      assert.ok((await nativeBalance(a)) >= 900n * E18);
      assert.ok((await tokenBalance('USDT', a)) >= 90_000n * E18);
      assert.ok((await erc20Balance(d.tokens.FOXT.address, a)) > 0n);
    }
    for (const p of ['v2Native', 'v2Token', 'v2Native9']) {
      const [baseAmount, tokenAmount] = await c.cps.queryPool(d.contracts.v2Router, d.pools[p].base, d.pools[p].token);
      assert.ok(baseAmount > 0n && tokenAmount > 0n, p);
    }
    for (const p of ['curveNative', 'curveToken']) {
      const info = await c.cps.getFourMemePool(d.contracts.tokenManagerHelper, d.pools[p].token);
      assert.equal(info.quote, d.pools[p].quote);
      assert.ok(info.funds > 0n && info.offers < info.maxOffers, p);
    }
  });
});

describe('queries', () => {
  it('queryETH returns native balances in order, and nothing for no wallets', async () => {
    assert.deepEqual([...(await c.cps.queryETH([]))], []);
    const ws = [d.wallets[17], d.main.address, d.feeReceiver.address];
    assert.deepEqual([...(await c.cps.queryETH(ws))], await Promise.all(ws.map(nativeBalance)));
  });

  it('queryTokens and queryToken read metadata; an address without code reads empty', async () => {
    const infos = await c.cps.queryTokens([d.tokens.USDT.address, d.tokens.ECHO.address, d.contracts.weth, d.wallets[0]]);
    assert.deepEqual(infos.map((t) => [t.name, t.symbol, Number(t.decimals)]), [
      ['Tether USD', 'USDT', 18], ['Dravolk Echo', 'ECHO', 9], ['Wrapped BNB', 'WBNB', 18], ['', '', 0],
    ]);
    assert.equal(infos[0].totalSupply, await c.token('USDT').totalSupply());
    const one = await c.cps.queryToken(d.tokens.FOXT.address);
    assert.deepEqual([one.symbol, Number(one.decimals), one.totalSupply], ['FOXT', 18, 1_000_000_000n * E18]);
  });

  it('queryETHAndToken reports balances and the approval flags of both forms', async () => {
    const w = c.wallets[13];
    const usdt = c.token('USDT', w);
    const bravo = c.token('BRAVO', w);
    const foxt = c.at('MemeToken', d.tokens.FOXT.address, w);
    const form1 = c.cps['queryETHAndToken(address[],address,address,bool)'];
    const form2 = c.cps['queryETHAndToken(address[],address,address,address,bool)'];
    const row = async (...args) => (await form1([w.address], ...args))[0];

    // native base: the base balance is the native balance and needs no approval
    let r = await row(d.contracts.weth, d.tokens.ALPHA.address, true);
    assert.equal(r.ethBalance, await nativeBalance(w.address));
    assert.equal(r.baseTokenBalance, r.ethBalance);
    assert.equal(r.tokenBalance, await tokenBalance('ALPHA', w.address));
    assert.equal(r.approveBuy, true);
    assert.equal(r.approveSell, false);

    // token base: flags follow the allowances to Cps; an allowance below the balance does not count
    r = await row(d.tokens.USDT.address, d.tokens.BRAVO.address, false);
    assert.equal(r.baseTokenBalance, await tokenBalance('USDT', w.address));
    assert.deepEqual([r.approveBuy, r.approveSell], [false, false]);
    await send(usdt.approve(d.contracts.cps, MaxUint256));
    await send(bravo.approve(d.contracts.cps, (await tokenBalance('BRAVO', w.address)) - 1n));
    r = await row(d.tokens.USDT.address, d.tokens.BRAVO.address, false);
    assert.deepEqual([r.approveBuy, r.approveSell], [true, false]);
    await send(bravo.approve(d.contracts.cps, await tokenBalance('BRAVO', w.address)));
    r = await row(d.tokens.USDT.address, d.tokens.BRAVO.address, false);
    assert.deepEqual([r.approveBuy, r.approveSell], [true, true]);

    // second form: the sell approval is checked against the given spender (the launchpad's manager)
    await send(foxt.approve(d.contracts.tokenManager, MaxUint256));
    const [viaManager] = await form2([w.address], ZeroAddress, d.tokens.FOXT.address, d.contracts.tokenManager, true);
    const [viaCps] = await form1([w.address], ZeroAddress, d.tokens.FOXT.address, true);
    assert.equal(viaManager.approveSell, true);
    assert.equal(viaCps.approveSell, false);
    assert.equal(viaManager.tokenBalance, await erc20Balance(d.tokens.FOXT.address, w.address));

    const many = await form1(d.wallets, d.tokens.USDT.address, d.tokens.BRAVO.address, false);
    assert.equal(many.length, 20);
    assert.deepEqual(many.map((x) => x.tokenBalance), await Promise.all(d.wallets.map((a) => tokenBalance('BRAVO', a))));
  });

  it('queryWalletToken and queryWalletTokens report balances and approval to Cps', async () => {
    const w = c.wallets[14];
    let t = await c.cps.queryWalletToken(d.tokens.ECHO.address, w.address, false);
    assert.deepEqual([t.symbol, Number(t.decimals), t.tokenAmount, t.approved], ['ECHO', 9, await tokenBalance('ECHO', w.address), false]);
    assert.equal(t.ethAmount, await nativeBalance(w.address));
    t = await c.cps.queryWalletToken(d.contracts.weth, w.address, true);
    assert.deepEqual([t.symbol, Number(t.decimals), t.tokenAmount, t.approved], ['WBNB', 18, await nativeBalance(w.address), true]);

    await send(c.token('ECHO', w).approve(d.contracts.cps, MaxUint256));
    const [info, rows] = await c.cps.queryWalletTokens([w.address, d.wallets[15]], d.tokens.ECHO.address);
    assert.deepEqual([info.symbol, Number(info.decimals)], ['ECHO', 9]);
    assert.deepEqual(rows.map((r) => [r.ethAmount, r.tokenAmount, r.tokenApproved]), [
      [await nativeBalance(w.address), await tokenBalance('ECHO', w.address), true],
      [await nativeBalance(d.wallets[15]), await tokenBalance('ECHO', d.wallets[15]), false],
    ]);
  });

  it('queryPool reads the V2 reserves in base/token order, the supply and the burnt tokens', async () => {
    const p = d.pools.v2Native;
    const pair = c.at('V2Pair', p.pair);
    const [r0, r1] = await pair.getReserves();
    const baseIs0 = BigInt(p.base) < BigInt(p.token);
    const before = await c.cps.queryPool(d.contracts.v2Router, p.base, p.token);
    assert.deepEqual([before[0], before[1]], baseIs0 ? [r0, r1] : [r1, r0]);
    assert.equal(before[2], await c.token('ALPHA').totalSupply());
    await send(c.token('ALPHA', c.wallets[16]).transfer('0x000000000000000000000000000000000000dEaD', 1234n));
    const after = await c.cps.queryPool(d.contracts.v2Router, ZeroAddress, p.token);
    assert.equal(after[3] - before[3], 1234n, 'deadAmount counts the dead address');
    await expectRevert(c.cps.queryPool(d.contracts.v2Router, d.tokens.USDT.address, d.tokens.ECHO.address), /no V2 pair/);
  });

  it('queryMaxPool picks the fee tier with the most liquidity, in either token order', async () => {
    const p = d.pools.v3Native;
    const big = await c.at('V3Pool', p.pool).liquidity();
    const small = await c.at('V3Pool', p.smallPool).liquidity();
    assert.ok(big > small);
    for (const [a, b] of [[p.base, p.token], [p.token, p.base], [ZeroAddress, p.token]]) {
      const info = await c.cps.queryMaxPool(d.contracts.v3Factory, a, b);
      assert.equal(info.pool, p.pool);
      assert.equal(info.fee, 2500n);
    }
    await expectRevert(c.cps.queryMaxPool(d.contracts.v3Factory, d.tokens.USDT.address, d.tokens.ECHO.address), /no V3 pool/);
  });

  it('getPoolInfo and getPoolState read a pool', async () => {
    const p = d.pools.v3Token;
    const pool = c.at('V3Pool', p.pool);
    const info = await c.cps.getPoolInfo(p.pool);
    const [t0, t1] = [await pool.token0(), await pool.token1()];
    const slot0 = await pool.slot0();
    assert.deepEqual([info.pool, info.token0, info.token1, info.fee, info.price], [p.pool, t0, t1, 2500n, slot0.sqrtPriceX96]);
    assert.equal(info.amount0, await erc20Balance(t0, p.pool));
    assert.equal(info.amount1, await erc20Balance(t1, p.pool));
    assert.deepEqual([Number(info.decimals0), Number(info.decimals1)], [18, 18]);
    assert.equal(info.token0Supply, await c.at('TestToken', t0).totalSupply());
    const state = await c.cps.getPoolState(p.pool);
    assert.deepEqual([state.sqrtPriceX96, state.tick, state.liquidity, state.token0, state.token1, state.fee],
      [slot0.sqrtPriceX96, slot0.tick, await pool.liquidity(), t0, t1, 2500n]);
    // the tick is floor(log_1.0001(price))
    const price = Number(slot0.sqrtPriceX96) ** 2 / 2 ** 192;
    assert.equal(Number(state.tick), Math.floor(Math.log(price) / Math.log(1.0001)));
  });

  it('getFourMemePool returns the twelve curve fields; an unknown token reverts', async () => {
    const p = d.pools.curveToken;
    const s = await c.at('TokenManager', d.contracts.tokenManager).tokenInfos(p.token);
    const r = await c.cps.getFourMemePool(d.contracts.tokenManagerHelper, p.token);
    assert.deepEqual([...r], [2n, d.contracts.tokenManager, d.tokens.USDT.address, s.lastPrice, 100n, 0n, s.launchTime, s.offers, s.maxOffers, s.funds, s.maxFunds, false]);
    assert.equal(r.lastPrice, ((s.b0 + s.funds) * E18) / (s.t0 + s.offers));
    await expectRevert(c.cps.getFourMemePool(d.contracts.tokenManagerHelper, d.tokens.USDT.address), /not a launchpad token/);
  });

  it('calculateSqrtPriceLimit scales the price by the slippage', async () => {
    const sqrtFactor = (bps) => isqrt(((10000n + bps) << 192n) / 10000n);
    const cases = [
      [Q96, 0n, Q96],
      [Q96, 2100n, (Q96 * sqrtFactor(2100n)) / Q96],
      [Q96, -1900n, (Q96 * sqrtFactor(-1900n)) / Q96],
      [Q96 * 12345n, 500n, (Q96 * 12345n * sqrtFactor(500n)) / Q96],
      [Q96, -10000n, MIN_SQRT_RATIO + 1n],
      [Q96, -20000n, MIN_SQRT_RATIO + 1n],
      [MAX_SQRT_RATIO - 10n, 10000n, MAX_SQRT_RATIO - 1n],
    ];
    for (const [sqrtP, bips, want] of cases) {
      assert.equal(await c.cps.calculateSqrtPriceLimit(sqrtP, bips), want, `${sqrtP} ${bips}`);
    }
    assert.equal(sqrtFactor(2100n), (11n * Q96) / 10n, 'sqrt(1.21) = 1.1');
  });

  it('getExpectedOut quotes a V3 swap as the pool math gives it', async () => {
    const p = d.pools.v3Token;
    const pool = c.at('V3Pool', p.pool);
    const amount = 1000n * E18;
    const zeroForOne = BigInt(p.base) < BigInt(p.token);
    const state = { sqrtP: (await pool.slot0()).sqrtPriceX96, liquidity: await pool.liquidity(), fee: 2500 };
    const quoted = await c.cps.getExpectedOut.staticCall(d.contracts.v3Factory, v3Path(p.base, 2500, p.token), amount);
    assert.equal(quoted, v3ExactIn(state, zeroForOne, amount).out);
  });
});

describe('V2 trades', () => {
  const reservesOf = async (p) => {
    const [base, token] = await c.cps.queryPool(d.contracts.v2Router, p.base, p.token);
    return { base, token };
  };

  it('swapEthForToken buys with the native coin and pays the stable fee from the value', async () => {
    const w = c.wallets[0];
    const p = d.pools.v2Native;
    const amount = parseEther('1');
    const fee = parseEther('0.003');
    const r0 = await reservesOf(p);
    const expected = v2AmountOut(amount, r0.base, r0.token);
    const [ethBefore, tokBefore, feeBefore] = [await nativeBalance(w.address), await tokenBalance('ALPHA', w.address), await nativeBalance(d.feeReceiver.address)];

    await expectRevert(c.cps.connect(w).swapEthForToken(d.contracts.v2Router, p.base, p.token, expected + 1n, { amount: fee, receiver: d.feeReceiver.address }, { value: amount + fee }), /Cps: slippage/);
    const rc = await send(c.cps.connect(w).swapEthForToken(d.contracts.v2Router, p.base, p.token, expected, { amount: fee, receiver: d.feeReceiver.address }, { value: amount + fee }));

    assert.equal((await tokenBalance('ALPHA', w.address)) - tokBefore, expected);
    assert.equal((await nativeBalance(d.feeReceiver.address)) - feeBefore, fee);
    assert.equal(ethBefore - (await nativeBalance(w.address)), amount + fee + rc.fee);
    const r1 = await reservesOf(p);
    assert.deepEqual([r1.base - r0.base, r0.token - r1.token], [amount, expected]);
  });

  it('swapTokenForToken buys with a base token, the fee taken from the input', async () => {
    const w = c.wallets[1];
    const p = d.pools.v2Token;
    const fee = FEE(d.feeReceiver.address, { isBuy: true, bps: 50n });
    const amount = 1000n * E18;
    await send(c.token('USDT', w).approve(d.contracts.cps, MaxUint256));
    const r0 = await reservesOf(p);
    const feeAmount = activeFee(fee, amount);
    const expected = v2AmountOut(amount - feeAmount, r0.base, r0.token);
    const [usdtBefore, bravoBefore, feeBefore] = [await tokenBalance('USDT', w.address), await tokenBalance('BRAVO', w.address), await tokenBalance('USDT', d.feeReceiver.address)];
    await send(c.cps.connect(w).swapTokenForToken(d.contracts.v2Router, p.base, p.token, amount, expected, fee));
    assert.equal(usdtBefore - (await tokenBalance('USDT', w.address)), amount);
    assert.equal((await tokenBalance('BRAVO', w.address)) - bravoBefore, expected);
    assert.equal((await tokenBalance('USDT', d.feeReceiver.address)) - feeBefore, feeAmount);
    assert.equal(feeAmount, 5n * E18);
  });

  it('swapTokenForToken sells for a base token with the fee from the output, clamped by its bounds', async () => {
    const w = c.wallets[1];
    const p = d.pools.v2Token;
    await send(c.token('BRAVO', w).approve(d.contracts.cps, MaxUint256));
    const amount = 2000n * E18;
    const cases = [
      ['rate', { bps: 30n, minFee: 0n, maxFee: 10n ** 30n }],
      ['upper bound', { bps: 30n, minFee: 0n, maxFee: 10n ** 15n }],
      ['lower bound', { bps: 30n, minFee: 5n * E18, maxFee: 10n ** 30n }],
      ['upper bound wins over a larger lower bound', { bps: 30n, minFee: 2n * E18, maxFee: 10n ** 17n }],
      ['no fee', { bps: 0n, minFee: 0n, maxFee: 0n }],
    ];
    for (const [label, bounds] of cases) {
      const fee = FEE(d.feeReceiver.address, bounds);
      const r0 = await reservesOf(p);
      const out = v2AmountOut(amount, r0.token, r0.base);
      const feeAmount = activeFee(fee, out);
      const [usdtBefore, feeBefore] = [await tokenBalance('USDT', w.address), await tokenBalance('USDT', d.feeReceiver.address)];
      const rc = await send(c.cps.connect(w).swapTokenForToken(d.contracts.v2Router, p.token, p.base, amount, out, fee));
      assert.equal((await tokenBalance('USDT', d.feeReceiver.address)) - feeBefore, feeAmount, label);
      assert.equal((await tokenBalance('USDT', w.address)) - usdtBefore, out - feeAmount, label);
      const feeEvents = rc.logs.filter((l) => l.address === d.contracts.cps).map((l) => c.cps.interface.parseLog(l)).filter((e) => e.name === 'FeePaid');
      assert.equal(feeEvents.length, feeAmount > 0n ? 1 : 0, label);
    }
    await expectRevert(c.cps.connect(w).swapTokenForToken(d.contracts.v2Router, p.token, p.base, amount, 0, FEE(d.feeReceiver.address, { bps: -1n })), /negative fee rate/);
    await expectRevert(c.cps.connect(w).swapTokenForToken(d.contracts.v2Router, p.token, p.base, amount, 0, FEE(ZeroAddress)), /no fee receiver/);
  });

  it('swapTokenForEth sells for the native coin with the fee from the output', async () => {
    const w = c.wallets[0];
    const p = d.pools.v2Native9;
    await send(c.token('ECHO', w).approve(d.contracts.cps, MaxUint256));
    const amount = 500n * 10n ** 9n;
    const fee = FEE(d.feeReceiver.address);
    const r0 = await reservesOf(p);
    const out = v2AmountOut(amount, r0.token, r0.base);
    const [ethBefore, feeBefore] = [await nativeBalance(w.address), await nativeBalance(d.feeReceiver.address)];
    await expectRevert(c.cps.connect(w).swapTokenForEth(d.contracts.v2Router, p.token, p.base, amount, out + 1n, fee), /Cps: slippage/);
    const rc = await send(c.cps.connect(w).swapTokenForEth(d.contracts.v2Router, p.token, p.base, amount, out, fee));
    const feeAmount = activeFee(fee, out);
    assert.equal((await nativeBalance(d.feeReceiver.address)) - feeBefore, feeAmount);
    assert.equal((await nativeBalance(w.address)) - ethBefore, out - feeAmount - rc.fee);
  });

  it('swapTokenForEths sells for several accounts in one transaction and pays each its share', async () => {
    const p = d.pools.v2Native;
    const sellers = [c.wallets[2], c.wallets[3], c.wallets[4]];
    for (const s of sellers) await send(c.token('ALPHA', s).approve(d.contracts.cps, MaxUint256));
    const accountsOf = (list) => list.map((s, i) => ({ account: s.address, amount: [1000n * E18, 2500n * E18, 100n * E18][i] }));
    await expectRevert(c.cps.connect(sellers[0]).swapTokenForEths(d.contracts.v2Router, accountsOf(sellers), p.token, p.base, 0, 10000, FEE(d.feeReceiver.address)), /not authorised/);
    for (const s of sellers) await joinBatchGroup(c.cps, d.chainId, s, c.main);
    const amounts = [1000n * E18, 2500n * E18, 100n * E18];
    const accounts = sellers.map((s, i) => ({ account: s.address, amount: amounts[i] }));
    const fee = FEE(d.feeReceiver.address, { minFee: 10n ** 15n });
    const r0 = await reservesOf(p);
    const total = amounts.reduce((a, b) => a + b);
    const out = v2AmountOut(total, r0.token, r0.base);

    // a pool read while it held 5 % more of the native coin: 1 % slippage is not enough
    await expectRevert(c.cps.connect(sellers[0]).swapTokenForEths(d.contracts.v2Router, accounts, p.token, p.base, (r0.base * 105n) / 100n, 100, fee), /Cps: slippage/);

    const before = await Promise.all([...sellers.map((s) => nativeBalance(s.address)), nativeBalance(d.feeReceiver.address)]);
    const rc = await send(c.cps.connect(sellers[0]).swapTokenForEths(d.contracts.v2Router, accounts, p.token, p.base, r0.base, 0, fee));
    const shares = amounts.map((a) => (out * a) / total);
    shares[2] = out - shares[0] - shares[1];
    const fees = shares.map((s) => activeFee(fee, s));
    assert.equal(fees[2], 10n ** 15n, 'the small seller pays the minimum fee');
    for (const [i, s] of sellers.entries()) {
      const gas = i === 0 ? rc.fee : 0n;
      assert.equal((await nativeBalance(s.address)) - before[i], shares[i] - fees[i] - gas, `seller ${i}`);
    }
    assert.equal((await nativeBalance(d.feeReceiver.address)) - before[3], fees.reduce((a, b) => a + b));
    await expectRevert(c.cps.connect(sellers[0]).swapTokenForEths(d.contracts.v2Router, accounts, p.token, p.base, 0, 10000, { ...fee, isBuy: true }), /fee from the proceeds/);
  });
});

describe('V3 trades', () => {
  const state = async (poolAddress, fee) => {
    const pool = c.at('V3Pool', poolAddress);
    return { sqrtP: (await pool.slot0()).sqrtPriceX96, liquidity: await pool.liquidity(), fee };
  };

  it('buyV3 with the native coin: fee on top of the amount, surplus refunded', async () => {
    const w = c.wallets[5];
    const p = d.pools.v3Native;
    const amount = parseEther('2');
    const fee = FEE(d.feeReceiver.address, { isBuy: true, maxFee: parseEther('0.004') });
    const zeroForOne = BigInt(p.base) < BigInt(p.token);
    const slip = zeroForOne ? -500 : 500;
    const path = v3Path(p.base, 2500, p.token);
    const { out } = v3ExactIn(await state(p.pool, 2500), zeroForOne, amount);
    const value = (amount * 10030n) / 10000n;
    const [ethBefore, tokBefore, feeBefore] = [await nativeBalance(w.address), await tokenBalance('CHARLIE', w.address), await nativeBalance(d.feeReceiver.address)];
    const rc = await send(c.cps.connect(w).buyV3(d.contracts.v3Factory, path, amount, slip, fee, { value }));
    const feeAmount = parseEther('0.004');
    assert.equal((await tokenBalance('CHARLIE', w.address)) - tokBefore, out);
    assert.equal((await nativeBalance(d.feeReceiver.address)) - feeBefore, feeAmount);
    assert.equal(ethBefore - (await nativeBalance(w.address)), amount + feeAmount + rc.fee);
    await expectRevert(c.cps.connect(w).buyV3(d.contracts.v3Factory, path, amount, slip, fee, { value: amount }), /value does not cover/);
  });

  it('buyV3 with a base token: fee out of the amount', async () => {
    const w = c.wallets[6];
    const p = d.pools.v3Token;
    await send(c.token('USDT', w).approve(d.contracts.cps, MaxUint256));
    const amount = 3000n * E18;
    const fee = FEE(d.feeReceiver.address, { isBuy: true });
    const zeroForOne = BigInt(p.base) < BigInt(p.token);
    const feeAmount = activeFee(fee, amount);
    const { out } = v3ExactIn(await state(p.pool, 2500), zeroForOne, amount - feeAmount);
    const [usdtBefore, tokBefore, feeBefore] = [await tokenBalance('USDT', w.address), await tokenBalance('DELTA', w.address), await tokenBalance('USDT', d.feeReceiver.address)];
    await send(c.cps.connect(w).buyV3(d.contracts.v3Factory, v3Path(p.base, 2500, p.token), amount, zeroForOne ? -1000 : 1000, fee));
    assert.equal(usdtBefore - (await tokenBalance('USDT', w.address)), amount);
    assert.equal((await tokenBalance('DELTA', w.address)) - tokBefore, out);
    assert.equal((await tokenBalance('USDT', d.feeReceiver.address)) - feeBefore, feeAmount);
  });

  it('sellV3 for the native coin, fee from the output', async () => {
    const w = c.wallets[5];
    const p = d.pools.v3Native;
    await send(c.token('CHARLIE', w).approve(d.contracts.cps, MaxUint256));
    const amount = 5000n * E18;
    const fee = FEE(d.feeReceiver.address);
    const zeroForOne = BigInt(p.token) < BigInt(p.base);
    const { out } = v3ExactIn(await state(p.pool, 2500), zeroForOne, amount);
    const [ethBefore, feeBefore] = [await nativeBalance(w.address), await nativeBalance(d.feeReceiver.address)];
    const rc = await send(c.cps.connect(w).sellV3(d.contracts.v3Factory, v3Path(p.token, 2500, p.base), amount, zeroForOne ? -1000 : 1000, fee));
    const feeAmount = activeFee(fee, out);
    assert.equal((await nativeBalance(d.feeReceiver.address)) - feeBefore, feeAmount);
    assert.equal((await nativeBalance(w.address)) - ethBefore, out - feeAmount - rc.fee);
  });

  it('refuses a V3 trade whose price move exceeds the slippage, or whose slippage sign is wrong', async () => {
    const w = c.wallets[6];
    const p = d.pools.v3Token;
    const path = v3Path(p.base, 2500, p.token);
    const zeroForOne = BigInt(p.base) < BigInt(p.token);
    const sign = zeroForOne ? -1 : 1;
    const fee = FEE(d.feeReceiver.address, { isBuy: true });
    // 20000 USDT moves the price of a 100000-USDT pool by far more than 1 %
    await expectRevert(c.cps.connect(w).buyV3(d.contracts.v3Factory, path, 20000n * E18, sign * 100, fee), /Cps: slippage/);
    await expectRevert(c.cps.connect(w).buyV3(d.contracts.v3Factory, path, 10n * E18, -sign * 100, fee), /slippage sign/);
    await expectRevert(c.cps.connect(w).buyV3(d.contracts.v3Factory, path, 10n * E18, 0, fee), /Cps: slippage/);
    await send(c.cps.connect(w).buyV3(d.contracts.v3Factory, path, 10n * E18, sign * 100, fee));
    for (const callback of ['uniswapV3SwapCallback', 'pancakeV3SwapCallback']) {
      await expectRevert(c.cps.connect(w)[callback](1, 0, coder.encode(['address'], [p.base])), /unexpected swap callback/);
    }
  });

  it('sellBatchV3 sells for several accounts without a fee', async () => {
    const p = d.pools.v3Token;
    const sellers = [c.wallets[7], c.wallets[8]];
    for (const s of sellers) await send(c.token('DELTA', s).approve(d.contracts.cps, MaxUint256));
    for (const s of sellers) await joinBatchGroup(c.cps, d.chainId, s, c.main);
    const amounts = [700n * E18, 300n * E18];
    const zeroForOne = BigInt(p.token) < BigInt(p.base);
    const { out } = v3ExactIn(await state(p.pool, 2500), zeroForOne, 1000n * E18);
    const before = await Promise.all(sellers.map((s) => tokenBalance('USDT', s.address)));
    const feeBefore = await tokenBalance('USDT', d.feeReceiver.address);
    await send(c.cps.connect(sellers[0]).sellBatchV3(d.contracts.v3Factory, v3Path(p.token, 2500, p.base), sellers.map((s, i) => ({ account: s.address, amount: amounts[i] })), zeroForOne ? -2000 : 2000));
    const share0 = (out * 7n) / 10n;
    assert.equal((await tokenBalance('USDT', sellers[0].address)) - before[0], share0);
    assert.equal((await tokenBalance('USDT', sellers[1].address)) - before[1], out - share0);
    assert.equal(await tokenBalance('USDT', d.feeReceiver.address), feeBefore);
    assert.equal(await tokenBalance('DELTA', d.contracts.cps), 0n, 'nothing stays in Cps');
  });
});

describe('launchpad trades', () => {
  const manager = () => c.at('TokenManager', d.contracts.tokenManager);
  const curve = (token) => c.cps.getFourMemePool(d.contracts.tokenManagerHelper, token);

  /** Tokens a budget buys now, computed from the curve's state (constant product of virtual reserves). */
  async function expectedBuy(token, budget) {
    const s = await manager().tokenInfos(token);
    let x = (budget * 10000n) / (10000n + s.tradingFeeRate);
    const vB = s.b0 + s.funds;
    const vT = s.t0 + s.offers;
    const newVT = (vB * vT + (vB + x) - 1n) / (vB + x);
    let amount = vT - newVT;
    if (amount > s.offers) amount = s.offers;
    return (amount / 10n ** 9n) * 10n ** 9n;
  }

  it('fourMemeBuy with the native coin pays the stable fee; a moved curve reverts', async () => {
    const w = c.wallets[9];
    const p = d.pools.curveNative;
    const amount = parseEther('0.5');
    const fee = { amount: parseEther('0.002'), receiver: d.feeReceiver.address };
    const before = await curve(p.token);
    const expected = await expectedBuy(p.token, amount);
    const [, , tried] = await c.at('TokenManagerHelper', d.contracts.tokenManagerHelper).tryBuy(p.token, 0, amount);
    assert.equal(tried, expected);

    await expectRevert(c.cps.connect(w).fourMemeBuy(d.contracts.tokenManagerHelper, ZeroAddress, p.token, amount, (before.offers * 102n) / 100n, 100, fee, { value: amount + fee.amount }), /Cps: slippage/);
    await expectRevert(c.cps.connect(w).fourMemeBuy(d.contracts.tokenManagerHelper, d.tokens.USDT.address, p.token, amount, 0, 10000, fee, { value: amount + fee.amount }), /not the curve's quote/);

    const [ethBefore, tokBefore, feeBefore] = [await nativeBalance(w.address), await erc20Balance(p.token, w.address), await nativeBalance(d.feeReceiver.address)];
    const rc = await send(c.cps.connect(w).fourMemeBuy(d.contracts.tokenManagerHelper, ZeroAddress, p.token, amount, before.offers, 100, fee, { value: amount + fee.amount + 77n }));
    const after = await curve(p.token);
    const bought = (await erc20Balance(p.token, w.address)) - tokBefore;
    assert.equal(bought, expected);
    assert.equal(before.offers - after.offers, bought);
    assert.equal((await nativeBalance(d.feeReceiver.address)) - feeBefore, fee.amount);
    const spent = ethBefore - (await nativeBalance(w.address)) - rc.fee;
    assert.equal(spent, fee.amount + (after.funds - before.funds) + ((after.funds - before.funds) * 100n) / 10000n, 'only what the curve used, its fee and ours; the rest refunded');
  });

  it('fourMemeBuy with a quote token pays the fee in that token out of the amount', async () => {
    const w = c.wallets[10];
    const p = d.pools.curveToken;
    await send(c.token('USDT', w).approve(d.contracts.cps, MaxUint256));
    const amount = 500n * E18;
    const fee = { amount: 2n * E18, receiver: d.feeReceiver.address };
    const expected = await expectedBuy(p.token, amount - fee.amount);
    const before = await curve(p.token);
    const [usdtBefore, tokBefore, feeBefore] = [await tokenBalance('USDT', w.address), await erc20Balance(p.token, w.address), await tokenBalance('USDT', d.feeReceiver.address)];
    await send(c.cps.connect(w).fourMemeBuy(d.contracts.tokenManagerHelper, d.tokens.USDT.address, p.token, amount, before.offers, 500, fee));
    assert.equal((await erc20Balance(p.token, w.address)) - tokBefore, expected);
    assert.equal((await tokenBalance('USDT', d.feeReceiver.address)) - feeBefore, fee.amount);
    const after = await curve(p.token);
    const used = after.funds - before.funds;
    assert.equal(usdtBefore - (await tokenBalance('USDT', w.address)), fee.amount + used + (used * 100n) / 10000n);
    assert.equal(await tokenBalance('USDT', d.contracts.cps), 0n, 'nothing stays in Cps');
  });

  it('fourMemeSell sells through the manager and takes the fee from the proceeds', async () => {
    for (const [label, w, p, quoteBalance] of [
      ['native', c.wallets[9], d.pools.curveNative, (a) => nativeBalance(a)],
      ['token', c.wallets[10], d.pools.curveToken, (a) => tokenBalance('USDT', a)],
    ]) {
      const amount = 123_456n * E18;
      const fee = FEE(d.feeReceiver.address, { bps: 100n });
      const helper = c.at('TokenManagerHelper', d.contracts.tokenManagerHelper);
      const before = await curve(p.token);
      await expectRevert(c.cps.connect(w).fourMemeSell(d.contracts.tokenManagerHelper, p.token, amount, before.funds, 100, fee), /allowance too low/);
      await send(c.at('MemeToken', p.token, w).approve(d.contracts.tokenManager, MaxUint256));
      const [, , gross, curveFee] = await helper.trySell(p.token, amount);
      const proceeds = gross - curveFee;
      const [qBefore, feeBefore] = [await quoteBalance(w.address), await quoteBalance(d.feeReceiver.address)];
      await expectRevert(c.cps.connect(w).fourMemeSell(d.contracts.tokenManagerHelper, p.token, amount, (before.funds * 105n) / 100n, 100, fee), /Cps: slippage/);
      const rc = await send(c.cps.connect(w).fourMemeSell(d.contracts.tokenManagerHelper, p.token, amount, before.funds, 100, fee));
      const ourFee = activeFee(fee, proceeds);
      const gas = label === 'native' ? rc.fee : 0n;
      assert.equal((await quoteBalance(d.feeReceiver.address)) - feeBefore, ourFee, label);
      assert.equal((await quoteBalance(w.address)) - qBefore, proceeds - ourFee - gas, label);
      assert.equal(before.funds - (await curve(p.token)).funds, gross, label);
    }
  });

  it('fourMemeBatchSell sells for several accounts in one sale', async () => {
    const p = d.pools.curveNative;
    const sellers = [c.wallets[11], c.wallets[12]];
    for (const s of sellers) await send(c.at('MemeToken', p.token, s).approve(d.contracts.cps, MaxUint256));
    for (const s of sellers) await joinBatchGroup(c.cps, d.chainId, s, c.main);
    const amounts = [300_000n * E18, 100_000n * E18];
    const fee = FEE(d.feeReceiver.address);
    const [, , gross, curveFee] = await c.at('TokenManagerHelper', d.contracts.tokenManagerHelper).trySell(p.token, 400_000n * E18);
    const proceeds = gross - curveFee;
    const before = await Promise.all([...sellers.map((s) => nativeBalance(s.address)), nativeBalance(d.feeReceiver.address)]);
    const rc = await send(c.cps.connect(sellers[0]).fourMemeBatchSell(d.contracts.tokenManagerHelper, p.token, sellers.map((s, i) => ({ account: s.address, amount: amounts[i] })), 0, 10000, fee));
    const shares = [(proceeds * 3n) / 4n];
    shares.push(proceeds - shares[0]);
    const fees = shares.map((s) => activeFee(fee, s));
    assert.equal((await nativeBalance(sellers[0].address)) - before[0], shares[0] - fees[0] - rc.fee);
    assert.equal((await nativeBalance(sellers[1].address)) - before[1], shares[1] - fees[1]);
    assert.equal((await nativeBalance(d.feeReceiver.address)) - before[2], fees[0] + fees[1]);
  });

  it('createToken deploys at the predicted address; first buys follow; a sold-out curve lists the token on V2', async () => {
    const lp = d.launchpad;
    const args = {
      tokenId: 900, salt: '0x' + '9'.repeat(64), name: 'Launch Test', symbol: 'LTST',
      totalSupply: 1_000_000_000n * E18, saleAmount: 800_000_000n * E18, raisedAmount: 2n * E18, b0Amount: E18,
      quote: ZeroAddress, launchTime: 0n, tradingFeeRate: 100n, minTradingFee: 0n, creator: d.main.address,
    };
    const code = encodeCreateArgs(args);
    const token = predictToken(lp.tokenDeployer, lp.tokenCodeHash, code);
    const m = manager().connect(c.main);
    await expectRevert(m.createToken(code, signCreateArgs(d.main.key, d.chainId, lp.manager, code)), /bad signature/);
    await expectRevert(manager().connect(c.wallets[19]).createToken(code, signCreateArgs(lp.signer.key, d.chainId, lp.manager, code)), /not the creator/);
    await send(m.createToken(code, signCreateArgs(lp.signer.key, d.chainId, lp.manager, code), { value: parseEther('0.1') }));
    assert.equal(await c.at('MemeToken', token).symbol(), 'LTST');
    assert.ok((await erc20Balance(token, d.main.address)) > 0n, 'the creator made the first buy');

    // a first buy aimed at the new token, as the launch sends it
    const w = c.wallets[18];
    const fee = { amount: parseEther('0.001'), receiver: d.feeReceiver.address };
    await send(c.cps.connect(w).fourMemeBuy(lp.helper, ZeroAddress, token, parseEther('0.2'), args.totalSupply, 10000, fee, { value: parseEther('0.201') }));
    assert.ok((await erc20Balance(token, w.address)) > 0n);

    // buying past the target sells the curve out and lists the rest with the funds on the V2 DEX
    const ethBefore = await nativeBalance(w.address);
    const rc = await send(c.cps.connect(w).fourMemeBuy(lp.helper, ZeroAddress, token, parseEther('5'), 0, 10000, fee, { value: parseEther('5.001') }));
    const s = await curve(token);
    assert.deepEqual([s.offers, s.liquidityAdded], [0n, true]);
    assert.ok(s.funds >= args.raisedAmount && s.funds - args.raisedAmount < 10n ** 9n, 'the curve raised its target');
    const spent = ethBefore - (await nativeBalance(w.address)) - rc.fee;
    assert.ok(spent < parseEther('2'), 'the unused part of the 5 coins came back');
    const [base, tok] = await c.cps.queryPool(d.contracts.v2Router, d.contracts.weth, token);
    assert.deepEqual([base, tok], [s.funds, args.totalSupply - args.saleAmount]);
    await expectRevert(c.cps.connect(w).fourMemeBuy(lp.helper, ZeroAddress, token, E18, 0, 10000, fee, { value: E18 + fee.amount }), /left the curve/);
  });
});

describe('multi-transfers and owner', () => {
  it('transferETH sends each amount; the value must equal the sum', async () => {
    const to = [Wallet.createRandom().address, Wallet.createRandom().address, Wallet.createRandom().address];
    const amounts = [1n, parseEther('0.5'), 123456789n];
    const accounts = to.map((a, i) => ({ account: a, amount: amounts[i] }));
    const total = amounts.reduce((a, b) => a + b);
    await expectRevert(c.cps.connect(c.main).transferETH(accounts, { value: total + 1n }), /value differs/);
    await send(c.cps.connect(c.main).transferETH(accounts, { value: total }));
    assert.deepEqual(await Promise.all(to.map(nativeBalance)), amounts);
  });

  it('transferToken pulls the total and sends each amount; the amounts must add up', async () => {
    const to = [Wallet.createRandom().address, Wallet.createRandom().address];
    const amounts = [10n ** 9n, 7n];
    const accounts = to.map((a, i) => ({ account: a, amount: amounts[i] }));
    const echo = c.token('ECHO', c.main);
    await send(echo.approve(d.contracts.cps, MaxUint256));
    const before = await tokenBalance('ECHO', d.main.address);
    await expectRevert(c.cps.connect(c.main).transferToken(d.tokens.ECHO.address, 10n ** 9n, accounts), /amounts differ/);
    await send(c.cps.connect(c.main).transferToken(d.tokens.ECHO.address, 10n ** 9n + 7n, accounts));
    assert.deepEqual(await Promise.all(to.map((a) => tokenBalance('ECHO', a))), amounts);
    assert.equal(before - (await tokenBalance('ECHO', d.main.address)), 10n ** 9n + 7n);
  });

  it('withdraw and withdrawToken are for the owner only', async () => {
    assert.equal(await c.cps.owner(), d.deployer.address);
    await send(c.main.sendTransaction({ to: d.contracts.cps, value: 1000n }));
    await send(c.token('USDT', c.main).transfer(d.contracts.cps, 5n));
    await expectRevert(c.cps.connect(c.main).withdraw(), /only the owner/);
    await expectRevert(c.cps.connect(c.main).withdrawToken(d.tokens.USDT.address), /only the owner/);
    const usdtBefore = await tokenBalance('USDT', d.deployer.address);
    await send(c.cps.connect(c.deployer).withdraw());
    await send(c.cps.connect(c.deployer).withdrawToken(d.tokens.USDT.address));
    assert.equal(await nativeBalance(d.contracts.cps), 0n);
    assert.equal((await tokenBalance('USDT', d.deployer.address)) - usdtBefore, 5n);
  });
});

describe('layer-2 fee oracle', () => {
  it('prices layer-1 data at the predeploy address as the Fjord oracle does', async () => {
    const oracle = c.at('L1FeeOracle', d.contracts.l1FeeOracle);
    const feeScaled = 1368n * 16n * 1_000_000_000n + 810949n * 1n;
    for (const size of [0n, 100n, 5000n]) {
      const txSize = size + 68n;
      const flz = txSize + txSize / 255n + 16n;
      let est = -42_585_600n + 836_500n * flz;
      if (est < 100_000_000n) est = 100_000_000n;
      assert.equal(await oracle.getL1FeeUpperBound(size), (est * feeScaled) / 10n ** 12n, `size ${size}`);
    }
  });
});
