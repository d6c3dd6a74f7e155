// The peer side of trade_bench: the same per-wallet buy done with ethers.js on the same node, and the
// node's own floor. Reads one JSON request on stdin:
//   {rpc, chainId, cps, router, weth, token, amount, fee, receiver, gasLimit, peerKeys[], floorKeys[]}
// and prints {peerAccepted, peerReceipts, floorAccepted, floorReceipts} in milliseconds:
//   peer: for every wallet at once, the pending nonce, signing and sending of swapEthForToken
//         (fees fetched once, a fixed gas limit, as the program does with its cached estimate), then
//         the receipts (ethers polling every 2 s);
//   floor: the same calls signed beforehand, then all sent at once as raw transactions.
import { readFileSync } from 'node:fs';
import { JsonRpcProvider, Wallet, Contract, Transaction, Network } from 'ethers';

const req = JSON.parse(readFileSync(0, 'utf8'));
const abi = JSON.parse(readFileSync(new URL('../../contracts/abi/Cps.json', import.meta.url), 'utf8'));
const network = Network.from(req.chainId);
const provider = new JsonRpcProvider(req.rpc, network, { staticNetwork: network, batchMaxCount: 1 });
provider.pollingInterval = 2000;
const cps = new Contract(req.cps, abi, provider);
const amount = BigInt(req.amount);
const fee = BigInt(req.fee);
const data = cps.interface.encodeFunctionData('swapEthForToken', [req.router, req.weth, req.token, 0n, [fee, req.receiver]]);
const now = () => performance.now();

async function fees() {
  const [tip, block] = await Promise.all([provider.send('eth_maxPriorityFeePerGas', []), provider.getBlock('latest')]);
  return { maxPriorityFeePerGas: BigInt(tip), maxFeePerGas: 2n * block.baseFeePerGas + BigInt(tip) };
}

// Each receipt polled at once, then every 2 s, as the program polls.
async function receiptsOf(hashes) {
  await Promise.all(hashes.map(async (h) => {
    while (!(await provider.getTransactionReceipt(h))) await new Promise((r) => setTimeout(r, 2000));
  }));
}

// ethers, as a script would do it.
const start = now();
const f = await fees();
const sent = await Promise.all(req.peerKeys.map((k) => new Wallet(k, provider).sendTransaction({
  to: req.cps, data, value: amount + fee, gasLimit: BigInt(req.gasLimit), type: 2, chainId: req.chainId, ...f,
})));
const peerAccepted = now() - start;
await receiptsOf(sent.map((t) => t.hash));
const peerReceipts = now() - start;

// The floor: signed beforehand, sent at once.
const f2 = await fees();
const signed = await Promise.all(req.floorKeys.map(async (k) => {
  const w = new Wallet(k);
  const nonce = await provider.getTransactionCount(w.address, 'pending');
  return w.signTransaction(Transaction.from({
    to: req.cps, data, value: amount + fee, gasLimit: BigInt(req.gasLimit), type: 2, chainId: req.chainId, nonce, ...f2,
  }));
}));
const floorStart = now();
const hashes = await Promise.all(signed.map((raw) => provider.send('eth_sendRawTransaction', [raw])));
const floorAccepted = now() - floorStart;
await receiptsOf(hashes);
const floorReceipts = now() - floorStart;
provider.destroy();
console.log(JSON.stringify({ peerAccepted, peerReceipts, floorAccepted, floorReceipts }));
