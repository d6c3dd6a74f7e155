// The devnet's bundle relay: all of a bundle in one block in its order, or none of it; the token; the
// block limit; the fault switches; and the node mining as before once a bundle is through.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, statSync } from 'node:fs';
import { connect, devnetPerFile, E18, send } from '../lib/testkit.mjs';
import { rpc } from '../lib/anvil.mjs';

let d;
let c;

devnetPerFile(async (dev) => {
  d = dev.d;
  c = connect(d);
});

async function post(path, body, { token = d.relay.token, method = 'POST', signal } = {}) {
  const headers = { 'content-type': 'application/json' };
  if (token !== null) headers.authorization = token;
  const res = await fetch(new URL(path, d.relay.url), { method, headers, body: method === 'GET' ? undefined : JSON.stringify(body), signal });
  return { status: res.status, text: await res.text() };
}

const bundleRequest = (txs, maxBlockNumber) => ({
  jsonrpc: '2.0', id: 1, method: 'eth_sendMevBundle', params: [{ txs, maxBlockNumber }],
});

/** A signed USDT transfer of `amount` (whole tokens) from wallet i to wallet j, not sent. */
async function transfer(i, j, amount, nonceOffset = 0) {
  const w = c.wallets[i];
  const usdt = c.token('USDT');
  const data = usdt.interface.encodeFunctionData('transfer', [c.wallets[j].address, BigInt(amount) * E18]);
  return w.signTransaction({
    type: 2, chainId: d.chainId, to: d.tokens.USDT.address, data, gasLimit: 100000n,
    nonce: (await c.provider.getTransactionCount(w.address, 'pending')) + nonceOffset,
    maxFeePerGas: 100n * 10n ** 9n, maxPriorityFeePerGas: 10n ** 9n,
  });
}

const head = async () => Number(BigInt(await rpc(d.rpc, 'eth_blockNumber')));
const lastLog = async () => JSON.parse((await post('/_log', null, { method: 'GET' })).text).at(-1);

describe('bundle relay', () => {
  it('is named in the chain record, its token only in the owner-only devnet.json', () => {
    const record = JSON.parse(readFileSync(d.files.chain, 'utf8'));
    assert.equal(record.relay, d.relay.url);
    assert.match(d.relay.token, /^[A-Za-z0-9]{96}$/);
    assert.equal(statSync(d.files.devnet).mode & 0o777, 0o600);
    assert.ok(!readFileSync(d.files.chain, 'utf8').includes(d.relay.token));
  });

  it('lands every transaction of a bundle in one block, in the given order', async () => {
    const txs = [await transfer(1, 2, 5), await transfer(3, 1, 7), await transfer(1, 4, 1, 1)];
    const before = await head();
    const r = await post('/', bundleRequest(txs, before + 8));
    assert.equal(r.status, 200);
    assert.ok(JSON.parse(r.text).result);
    assert.equal(await head(), before + 1);
    const block = await c.provider.getBlock(before + 1);
    const entry = await lastLog();
    assert.equal(entry.outcome, 'landed');
    assert.deepEqual(block.transactions, entry.hashes);
    assert.equal(block.transactions.length, 3);
  });

  it('drops a bundle with a failing transaction, leaving the chain as it was', async () => {
    const w = c.wallets[5].address;
    const nonce = await c.provider.getTransactionCount(w);
    const balance = await c.token('USDT').balanceOf(w);
    const txs = [await transfer(5, 6, 1), await transfer(6, 5, 10n ** 12n)];   // more USDT than wallet 6 has
    const before = await head();
    const r = await post('/', bundleRequest(txs, before + 8));
    assert.equal(r.status, 200);   // a real relay accepts and then drops it
    assert.match((await lastLog()).reason, /reverted/);
    assert.equal(await head(), before);
    assert.equal(await c.provider.getTransactionCount(w, 'pending'), nonce);
    assert.equal(await c.token('USDT').balanceOf(w), balance);
    // a later bundle from the same wallet uses the same nonce and lands
    await post('/', bundleRequest([await transfer(5, 6, 1)], before + 8));
    assert.equal((await lastLog()).outcome, 'landed');
  });

  it('drops a bundle whose maxBlockNumber has passed, and refuses requests it cannot take', async () => {
    const now = await head();
    await post('/', bundleRequest([await transfer(7, 8, 1)], now));
    assert.match((await lastLog()).reason, /past maxBlockNumber/);
    assert.equal(await head(), now);

    const tx = await transfer(7, 8, 1);
    for (const token of [null, 'x'.repeat(96), d.relay.token.slice(1)]) {
      const r = await post('/', bundleRequest([tx], now + 8), { token });
      assert.equal(r.status, 401);
    }
    assert.equal((await post('/_log', null, { method: 'GET', token: null })).status, 401);
    const invalid = await post('/', { jsonrpc: '2.0', id: 4, method: 'eth_sendBundle', params: [{ txs: [tx] }] });
    assert.equal(JSON.parse(invalid.text).error.code, -32602);
    assert.equal(await head(), now);
  });

  it('answers the next bundle as a fault switch says, then as before', async () => {
    const tx = await transfer(9, 10, 1);
    const max = (await head()) + 8;
    const expectations = {
      '429': async (p) => assert.equal((await p).status, 429),
      '500': async (p) => assert.equal((await p).status, 500),
      'rpc-error': async (p) => {
        const r = await p;
        assert.equal(r.status, 200);
        assert.equal(JSON.parse(r.text).error.message, 'bundle simulation failed');
      },
      unreadable: (p) => assert.rejects(p),
      close: (p) => assert.rejects(p),
      silent: (p) => assert.rejects(p),   // aborted after a second with no answer
    };
    const before = await head();
    for (const [fault, expect] of Object.entries(expectations)) {
      assert.equal((await post('/_fault', { next: fault })).status, 200);
      await expect(post('/', bundleRequest([tx], max), { signal: AbortSignal.timeout(1000) }));
      assert.equal((await lastLog()).fault, fault);
    }
    assert.equal(await head(), before);
    assert.equal((await post('/_fault', { next: 'teapot' })).status, 400);
    await post('/', bundleRequest([tx], max));
    assert.equal((await lastLog()).outcome, 'landed');
  });

  it('leaves the node mining as before', async () => {
    const before = await head();
    await send(c.token('USDT', c.wallets[11]).transfer(c.wallets[12].address, 1n));
    assert.equal(await head(), before + 1);
  });
});
