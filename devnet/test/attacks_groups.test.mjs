// Ends of batch-group membership, and the tokens that run code or keep part of a transfer.
//  - A join signature admits once: a member that left, or was removed by the group key, cannot rejoin with
//    it, and the group key can void its whole group (the old main key after a key change).
//  - The launchpad manager sells a wallet's curve tokens for any contract running in the wallet's
//    transaction, as far as the wallet's allowance to it reaches: the program gives exactly the amount of
//    each sale, which the sale uses up.
//  - A multi-transfer of a fee-on-transfer token never pays out of Cps's own balance.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ContractFactory, MaxUint256, ZeroAddress } from 'ethers';
import { E18, devnetPerFile, connect, send, expectRevert, joinBatchGroup, joinSignature } from '../lib/testkit.mjs';

let d;
let c;

const noFee = { bps: 0n, minFee: 0n, maxFee: 0n, receiver: ZeroAddress, isBuy: false };
const listOf = (wallets, amount) => wallets.map((w) => ({ account: w.address, amount }));

async function deploy(name, runner, ...args) {
  const a = c.artifacts[name];
  const contract = await new ContractFactory(a.abi, a.bytecode, runner).deploy(...args);
  await contract.waitForDeployment();
  return contract;
}

devnetPerFile(async (dev) => {
  d = dev.d;
  c = connect(d);
});

/** A batch sell of ALPHA by `seller` for `members`, at no price limit. */
const batchSell = (seller, members) =>
  c.cps.connect(seller).swapTokenForEthsMin(d.contracts.v2Router, listOf(members, E18), d.pools.v2Native.token, d.contracts.weth, 0, noFee);

async function approveAlpha(wallets) {
  for (const w of wallets) await send(c.token('ALPHA', w).approve(d.contracts.cps, MaxUint256));
}

describe('batch groups the group key can end', () => {
  it('a member that left cannot rejoin with its old signature', async () => {
    const [a, b] = [c.wallets[0], c.wallets[1]];
    await approveAlpha([a, b]);
    const old = await joinSignature(c.cps, d.chainId, b.address, c.main);
    await send(c.cps.connect(b).authorizeBatch(c.main.address, old));
    await joinBatchGroup(c.cps, d.chainId, a, c.main);
    await send(c.cps.connect(b).authorizeBatch(ZeroAddress, '0x'));
    await expectRevert(c.cps.connect(b).authorizeBatch(c.main.address, old), /bad group signature/);
    await expectRevert(batchSell(a, [a, b]), /not authorised/);
    // a fresh signature of the group key admits it again
    await joinBatchGroup(c.cps, d.chainId, b, c.main);
    await send(batchSell(a, [a, b]));
  });

  it('a member the group key removed is out, cannot rejoin with its old signature, and sells nobody', async () => {
    const [a, b, e] = [c.wallets[2], c.wallets[3], c.wallets[4]];
    await approveAlpha([a, b, e]);
    for (const w of [a, b]) await joinBatchGroup(c.cps, d.chainId, w, c.main);
    const old = await joinSignature(c.cps, d.chainId, e.address, c.main);
    await send(c.cps.connect(e).authorizeBatch(c.main.address, old));
    // a signature for its next join, made before the removal and not yet used
    const pending = await joinSignature(c.cps, d.chainId, e.address, c.main);
    await expectRevert(c.cps.connect(c.wallets[5]).removeBatchMember(e.address), /not a member/);
    await send(c.cps.connect(c.main).removeBatchMember(e.address));
    assert.equal((await c.cps.queryBatchGroups([e.address]))[0], ZeroAddress);
    await expectRevert(c.cps.connect(e).authorizeBatch(c.main.address, old), /bad group signature/);
    await expectRevert(c.cps.connect(e).authorizeBatch(c.main.address, pending), /bad group signature/);
    await expectRevert(batchSell(e, [e, a]), /not authorised/);
    await expectRevert(batchSell(a, [a, e]), /not authorised/);
    await send(batchSell(a, [a, b]));
  });

  it('the old main key, voided after a key change, can sell none of the wallets it admitted', async () => {
    const members = [c.wallets[6], c.wallets[7], c.wallets[8]];
    const oldKey = c.wallets[15];
    const newKey = c.main;
    const thief = c.wallets[16];
    await approveAlpha([...members, thief]);
    for (const m of members) await joinBatchGroup(c.cps, d.chainId, m, oldKey);
    // the key changes: one wallet is admitted to the new group, the others not yet; the old group is voided
    await joinBatchGroup(c.cps, d.chainId, members[0], newKey);
    const pending = await joinSignature(c.cps, d.chainId, members[1].address, oldKey);
    await send(c.cps.connect(oldKey).voidBatchGroup());
    assert.deepEqual([...(await c.cps.queryBatchGroups(members.map((m) => m.address)))], [newKey.address, ZeroAddress, ZeroAddress]);
    // whoever holds the old key admits himself to its group and tries to sell the wallets
    await joinBatchGroup(c.cps, d.chainId, thief, oldKey);
    for (const victim of members) await expectRevert(batchSell(thief, [thief, victim]), /not authorised/);
    // a join signature of the old key made before the void is void too
    await expectRevert(c.cps.connect(members[1]).authorizeBatch(oldKey.address, pending), /bad group signature/);
  });
});

describe('the launchpad manager\'s allowance', () => {
  it('a token that runs code in the wallet\'s transaction sells nothing when each sale approved only itself', async (t) => {
    const curve = d.pools.curveNative;
    const thief = c.wallets[17];
    const hook = await deploy('HookToken', c.deployer, thief.address, curve.manager, [curve.token]);
    const [standing, exact] = [c.wallets[9], c.wallets[10]];
    for (const w of [standing, exact]) await send(hook.connect(c.deployer).mint(w.address, 100n * E18));
    const meme = (w) => c.at('MemeToken', curve.token, w);
    const sale = 1000n * E18;
    // the hook's attempts fail quietly, so a gas estimate would starve them: a thief sets gas enough
    const gas = { gasLimit: 2000000 };
    const sell = (w) => c.cps.connect(w).fourMemeSell(d.contracts.tokenManagerHelper, curve.token, sale, 0, 10000, noFee);

    // a standing allowance (as 卖出授权 gave before): the hook sells the wallet's curve tokens
    await send(meme(standing).approve(curve.manager, MaxUint256));
    await send(sell(standing));
    const thiefBefore = await c.provider.getBalance(thief.address);
    await send(hook.connect(standing).transfer(thief.address, E18, gas));
    assert.equal(await hook.successes(), 1n, 'a standing allowance lets the token sell');
    assert.ok((await c.provider.getBalance(thief.address)) > thiefBefore);

    // the program's way: exactly the sale's amount, used up by the sale
    const held = await meme(exact).balanceOf(exact.address);
    const approval = await send(meme(exact).approve(curve.manager, sale));
    await send(sell(exact));
    assert.equal(await meme(exact).allowance(exact.address, curve.manager), 0n, 'the sale used the whole allowance');
    await send(hook.connect(exact).transfer(thief.address, E18, gas));
    assert.equal(await hook.successes(), 1n, 'nothing more was sold');
    assert.equal(await meme(exact).balanceOf(exact.address), held - sale);
    t.diagnostic(`gas of the approval before each curve sale: ${approval.gasUsed}`);
  });
});

describe('a multi-transfer of a fee-on-transfer token', () => {
  it('is refused with its reason and pays nothing out of Cps\'s own balance', async () => {
    const fee = await deploy('FeeToken', c.deployer);
    const sender = c.wallets[11];
    await send(fee.connect(c.deployer).mint(sender.address, 10000n * E18));
    await send(fee.connect(c.deployer).mint(d.contracts.cps, 50n * E18));
    await send(fee.connect(sender).approve(d.contracts.cps, MaxUint256));
    const stray = await fee.balanceOf(d.contracts.cps);
    const receivers = [c.wallets[12], c.wallets[13], c.wallets[14]];
    await expectRevert(c.cps.connect(sender).transferToken(await fee.getAddress(), 3000n * E18, listOf(receivers, 1000n * E18)), /transfer fee/);
    assert.equal(await fee.balanceOf(d.contracts.cps), stray);
    for (const r of receivers) assert.equal(await fee.balanceOf(r.address), 0n);
  });
});
