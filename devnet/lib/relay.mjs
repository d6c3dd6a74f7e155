// A local bundle relay beside the node: eth_sendMevBundle lands all of a bundle's transactions in
// one block, in the given order, or none of them, as a public relay does.
//
//   POST /            {"jsonrpc":"2.0","id":1,"method":"eth_sendMevBundle","params":[{"txs":[...],"maxBlockNumber":N}]}
//                     with the header Authorization: <token>
//   POST /_fault      {"next":"429"|"500"|"unreadable"|"rpc-error"|"silent"|"close"}: how the next bundle is answered
//   GET  /_log        what arrived and what came of it (also appended to the log file, one JSON line each)
// Both control paths want the same Authorization token.
import { createServer } from 'node:http';
import { appendFileSync, writeFileSync } from 'node:fs';
import { randomBytes, timingSafeEqual } from 'node:crypto';
import { keccak256 } from 'ethers';
import { rpc } from './anvil.mjs';

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
export const FAULTS = ['429', '500', 'unreadable', 'rpc-error', 'silent', 'close'];
const MAX_BODY = 4 << 20;

/** 96 letters and digits from the secure random source. */
export function makeRelayToken() {
  let out = '';
  while (out.length < 96) {
    for (const b of randomBytes(128)) {
      if (b < 248 && out.length < 96) out += ALPHABET[b % 62]; // 248 = 4 * 62: no bias
    }
  }
  return out;
}

function sameToken(given, token) {
  const a = Buffer.from(String(given ?? ''));
  const b = Buffer.from(token);
  return a.length === b.length && timingSafeEqual(a, b);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new Error('body too large'));
        req.destroy();
      } else parts.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(parts).toString('utf8')));
    req.on('error', reject);
  });
}

function sendJson(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

const rpcError = (id, code, message) => ({ jsonrpc: '2.0', id: id ?? null, error: { code, message } });

/**
 * Starts the relay on 127.0.0.1 (port 0: any free one) for the node at nodeUrl.
 * mining() tells how the node mines between bundles: { automine: bool, interval: seconds }.
 * Returns { url, token, close() }.
 */
export async function startRelay({ nodeUrl, logFile, mining, port = 0, token = makeRelayToken() }) {
  const entries = [];
  let fault = null;
  let queue = Promise.resolve();
  writeFileSync(logFile, '');
  const record = (entry) => {
    const e = { time: new Date().toISOString(), ...entry };
    entries.push(e);
    appendFileSync(logFile, JSON.stringify(e) + '\n');
    return e;
  };

  // Lands the bundle in the next block or leaves the chain as it was.
  async function land(txs, maxBlockNumber) {
    const hashes = txs.map((t) => keccak256(t));
    const next = Number(BigInt(await rpc(nodeUrl, 'eth_blockNumber'))) + 1;
    if (next > maxBlockNumber) return { outcome: 'dropped', reason: `block ${next} is past maxBlockNumber`, hashes };
    const mode = mining();
    await rpc(nodeUrl, 'evm_setAutomine', [false]);
    if (mode.interval) await rpc(nodeUrl, 'evm_setIntervalMining', [0]);
    const snapshot = await rpc(nodeUrl, 'evm_snapshot');
    let reason = null;
    let block = null;
    try {
      for (const tx of txs) {
        try {
          await rpc(nodeUrl, 'eth_sendRawTransaction', [tx]);
        } catch (e) {
          reason = `refused by the node: ${e.message}`;
          break;
        }
      }
      if (!reason) {
        await rpc(nodeUrl, 'evm_mine');
        const b = await rpc(nodeUrl, 'eth_getBlockByNumber', ['latest', false]);
        block = Number(BigInt(b.number));
        const inBlock = b.transactions.map((h) => h.toLowerCase());
        const at = hashes.map((h) => inBlock.indexOf(h));
        if (at.some((i) => i < 0)) reason = 'not every transaction fit in the block';
        else if (at.some((i, k) => k > 0 && i < at[k - 1])) reason = 'the block changed the order';
        else {
          for (const h of hashes) {
            const r = await rpc(nodeUrl, 'eth_getTransactionReceipt', [h]);
            if (BigInt(r.status) !== 1n) {
              reason = `transaction ${h} reverted`;
              break;
            }
          }
        }
      }
      if (reason) {
        await rpc(nodeUrl, 'evm_revert', [snapshot]);
        for (const h of hashes) await rpc(nodeUrl, 'anvil_dropTransaction', [h]).catch(() => {});
        return { outcome: 'dropped', reason, hashes };
      }
      return { outcome: 'landed', block, hashes };
    } finally {
      if (mode.automine) await rpc(nodeUrl, 'evm_setAutomine', [true]);
      if (mode.interval) await rpc(nodeUrl, 'evm_setIntervalMining', [mode.interval]);
    }
  }

  async function bundle(req, res, text) {
    let request;
    try {
      request = JSON.parse(text);
    } catch {
      record({ outcome: 'refused', reason: 'not JSON' });
      return sendJson(res, 400, rpcError(null, -32700, 'parse error'));
    }
    const id = request?.id;
    const p = Array.isArray(request?.params) ? request.params[0] : undefined;
    const txs = p?.txs;
    const valid =
      request?.method === 'eth_sendMevBundle' && request.params.length === 1 && Array.isArray(txs) && txs.length > 0 &&
      txs.every((t) => typeof t === 'string' && /^0x([0-9a-f]{2})+$/.test(t)) &&
      Number.isSafeInteger(p.maxBlockNumber) && p.maxBlockNumber > 0;
    if (!valid) {
      record({ outcome: 'refused', reason: 'not an eth_sendMevBundle request', body: text.slice(0, 500) });
      return sendJson(res, 200, rpcError(id, -32602, 'invalid bundle'));
    }
    const received = { txs: txs.length, maxBlockNumber: p.maxBlockNumber };
    const f = fault;
    fault = null;
    if (f) {
      record({ ...received, outcome: 'fault', fault: f });
      switch (f) {
        case '429': return sendJson(res, 429, rpcError(id, -32005, 'rate limited'));
        case '500': return sendJson(res, 500, rpcError(id, -32603, 'internal error'));
        case 'rpc-error': return sendJson(res, 200, rpcError(id, -32000, 'bundle simulation failed'));
        case 'unreadable':
          res.writeHead(200, { 'content-type': 'application/json', 'content-length': 1000 });
          res.write('{"jsonrpc":"2.0",');
          return setTimeout(() => res.destroy(), 50);
        case 'close': return req.socket.destroy();
        case 'silent': return; // the client gives up; the socket closes with it
      }
    }
    // One bundle at a time: each needs the node to itself while it mines.
    const result = await (queue = queue.then(() => land(txs, p.maxBlockNumber)).catch((e) => ({ outcome: 'dropped', reason: e.message })));
    record({ ...received, ...result });
    sendJson(res, 200, { jsonrpc: '2.0', id, result: { bundleHash: keccak256('0x' + txs.map((t) => t.slice(2)).join('')) } });
  }

  const server = createServer(async (req, res) => {
    try {
      const text = await readBody(req);
      if (!sameToken(req.headers.authorization, token)) {
        record({ outcome: 'refused', reason: 'bad Authorization', path: req.url });
        return sendJson(res, 401, rpcError(null, -32001, 'unauthorized'));
      }
      if (req.method === 'GET' && req.url === '/_log') return sendJson(res, 200, entries);
      if (req.method === 'POST' && req.url === '/_fault') {
        const next = JSON.parse(text || '{}').next ?? null;
        if (next !== null && !FAULTS.includes(next)) return sendJson(res, 400, { error: `faults: ${FAULTS.join(', ')}` });
        fault = next;
        return sendJson(res, 200, { next });
      }
      if (req.method === 'POST' && (req.url === '/' || req.url === '')) return await bundle(req, res, text);
      sendJson(res, 404, rpcError(null, -32601, 'not found'));
    } catch (e) {
      if (!res.headersSent) sendJson(res, 500, rpcError(null, -32603, e.message));
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    url,
    token,
    close: () => new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); }),
  };
}
