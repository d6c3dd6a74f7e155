// Runs the core benchmarks and the same operations in ethers.js in one run, and prints
// ethers' time per operation divided by ours.
//   node bench/compare.mjs [path/to/dravolk_bench]
import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { SigningKey, Transaction, computeAddress, keccak256 } from "ethers";

const bin = process.argv[2] ?? "build/bench/dravolk_bench";
const report = JSON.parse(execFileSync(bin, ["--benchmark_format=json", "--benchmark_min_time=1"], { encoding: "utf8" }));
const ours = Object.fromEntries(report.benchmarks.map((b) => [b.name, b.real_time * { ns: 1, us: 1e3, ms: 1e6 }[b.time_unit]]));

function perOp(fn, seconds = 1) {
  for (let i = 0; i < 200; i++) fn(i);  // warm-up
  let n = 0;
  const start = process.hrtime.bigint();
  const end = start + BigInt(seconds * 1e9);
  let now = start;
  while (now < end) {
    for (let k = 0; k < 50; k++) fn(n++);
    now = process.hrtime.bigint();
  }
  return Number(now - start) / n;
}

const keys = Array.from({ length: 256 }, () => "0x" + randomBytes(32).toString("hex"));
const signers = keys.map((k) => new SigningKey(k));
const data32 = new Uint8Array(32).fill(0xa5);
const data1k = new Uint8Array(1024).fill(0xa5);

const peer = {
  BM_KeyToAddress: perOp((i) => computeAddress(SigningKey.computePublicKey(keys[i & 255]))),
  BM_SignTransaction: perOp((i) => {
    const tx = Transaction.from({ type: 2, chainId: 56, nonce: i, maxPriorityFeePerGas: 1000000000n, maxFeePerGas: 3000000000n,
      gasLimit: 300000n, to: "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed", value: 10n ** 17n, data: "0x" + "11".repeat(196) });
    tx.signature = signers[i & 255].sign(tx.unsignedHash);
    return tx.serialized;
  }),
  "BM_Keccak256/32": perOp((i) => { data32[0] = i; return keccak256(data32); }),
  "BM_Keccak256/1024": perOp((i) => { data1k[0] = i; return keccak256(data1k); }),
};

console.log("operation               dravolk ns/op   ethers ns/op   ethers/dravolk");
for (const [name, theirs] of Object.entries(peer)) {
  const mine = ours[name];
  console.log(`${name.padEnd(22)} ${mine.toFixed(0).padStart(14)} ${theirs.toFixed(0).padStart(14)} ${(theirs / mine).toFixed(1).padStart(15)}x`);
}
