// dravolk-cli against ethers.js and cast, byte for byte, over tables of cases.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { join } from "node:path";
import {
  Wallet, Transaction, AbiCoder, getAddress, keccak256, encodeRlp, getCreate2Address, computeAddress,
} from "ethers";

const CLI = process.env.DRAVOLK_CLI;
const ROOT = process.env.DRAVOLK_ROOT;
const CAST = join(ROOT, "node_modules/.bin/cast");
assert.ok(CLI, "DRAVOLK_CLI must point at dravolk-cli");

function cli(args, input) {
  const r = spawnSync(CLI, args, { input: input ?? "", encoding: "utf8" });
  return { code: r.status, out: r.stdout.trim(), err: r.stderr };
}
function ok(args, input) {
  const r = cli(args, input);
  assert.equal(r.code, 0, `dravolk-cli ${args[0]} failed: ${r.err}`);
  assert.equal(r.err, "");
  return r.out;
}
function cast(args) {
  return execFileSync(CAST, args, { encoding: "utf8" }).trim();
}

const KEYS = [
  "0000000000000000000000000000000000000000000000000000000000000001",
  "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318",
  "00000000000000000000000000000000000000000000000000000000000000ab",
  "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",
  "ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80",
];

test("private key to address equals ethers and cast", () => {
  for (const k of KEYS) {
    const ours = ok(["address", k]);
    assert.equal(ours, new Wallet("0x" + k).address, k);
    assert.equal(ours, cast(["wallet", "address", "--private-key", "0x" + k]), k);
    assert.equal(ok(["address", "-"], k + "\n"), ours, "key read from standard input");
  }
});

test("standard input of any length is read whole", () => {
  // Around the reader's 4096-byte chunks and past several of its buffer doublings.
  for (const bytes of [2047, 2048, 2049, 20000]) {
    const hex = "0x" + "a5".repeat(bytes);
    assert.equal(ok(["keccak", "-"], hex + "\n"), keccak256(hex), `${bytes} bytes`);
  }
});

const MAX = (1n << 256n) - 1n;
const MAX64 = (1n << 64n) - 1n;
const MAX128 = (1n << 128n) - 1n;  // cast keeps fees in 128 bits
const TO = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
const TXS = [
  { name: "plain transfer, nonce 0", chainId: 1, nonce: 0, maxPriorityFeePerGas: 1, maxFeePerGas: 2, gasLimit: 21000, to: TO, value: 1, data: "0x" },
  { name: "contract creation", chainId: 31337, nonce: 3, maxPriorityFeePerGas: 10n ** 9n, maxFeePerGas: 3n * 10n ** 9n, gasLimit: 3000000, to: null, value: 0, data: "0x6080604052348015600f57600080fd5b50" },
  { name: "call data and access list", chainId: 56, nonce: 7, maxPriorityFeePerGas: 10n ** 9n, maxFeePerGas: 3n * 10n ** 9n, gasLimit: 210000, to: TO, value: 10n ** 18n, data: "0xa9059cbb" + "00".repeat(64),
    accessList: [{ address: "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359", storageKeys: ["0x" + "00".repeat(31) + "01", "0x" + "ff".repeat(32)] }, { address: TO, storageKeys: [] }] },
  // ethers keeps nonces below 2^53; cast takes the chain ID as 64 bits.
  { name: "maximum widths", chainId: MAX, nonce: 2n ** 53n - 1n, maxPriorityFeePerGas: MAX, maxFeePerGas: MAX, gasLimit: MAX64, to: TO, value: MAX, data: "0x" + "ab".repeat(300), peers: ["ethers"] },
  { name: "maximum 64-bit nonce and chain", chainId: MAX64, nonce: MAX64 - 1n, maxPriorityFeePerGas: MAX128, maxFeePerGas: MAX128, gasLimit: MAX64, to: TO, value: MAX, data: "0x01", peers: ["cast"] },
  { name: "zero everything", chainId: 0, nonce: 0, maxPriorityFeePerGas: 0, maxFeePerGas: 0, gasLimit: 0, to: "0x0000000000000000000000000000000000000000", value: 0, data: "0x" },
];

test("signed dynamic-fee transactions equal ethers and cast", () => {
  for (const [i, tc] of TXS.entries()) {
    const key = KEYS[i % KEYS.length];
    const jsonTx = {};
    for (const [k, v] of Object.entries(tc)) {
      if (k === "name" || k === "peers") continue;
      // Mix the three number forms the command accepts.
      jsonTx[k] = typeof v === "bigint" ? (i % 2 ? "0x" + v.toString(16) : v.toString()) : v;
    }
    jsonTx.privateKey = key;
    const ours = JSON.parse(ok(["sign-tx", "-"], JSON.stringify(jsonTx)));

    const peers = tc.peers ?? ["ethers", "cast"];
    if (peers.includes("ethers")) {
      const tx = Transaction.from({ type: 2, ...Object.fromEntries(Object.entries(tc).filter(([k]) => k !== "name" && k !== "peers")) });
      tx.signature = new Wallet("0x" + key).signingKey.sign(tx.unsignedHash);
      assert.equal(ours.raw, tx.serialized, tc.name);
      assert.equal(ours.hash, tx.hash, tc.name);
    }
    // cast builds neither creations nor access lists from the command line.
    if (peers.includes("cast") && tc.to !== null && !tc.accessList) {
      const args = ["mktx", "--private-key", "0x" + key, "--chain", String(tc.chainId), "--nonce", String(tc.nonce),
        "--priority-gas-price", String(tc.maxPriorityFeePerGas), "--gas-price", String(tc.maxFeePerGas),
        "--gas-limit", String(tc.gasLimit), "--value", String(tc.value), tc.to];
      if (tc.data !== "0x") args.push(tc.data);
      assert.equal(cast(args), ours.raw, `${tc.name} (cast)`);
    }
  }
});

test("personal-message signatures equal ethers and cast", () => {
  const messages = ["hello dravolk", "", "登录 FourMeme 123456", "line\nbreak"];
  for (const [i, m] of messages.entries()) {
    const key = KEYS[i % KEYS.length];
    const ours = ok(["personal-sign", key, m]);
    assert.equal(ours, new Wallet("0x" + key).signMessageSync(m), JSON.stringify(m));
    if (m !== "") assert.equal(cast(["wallet", "sign", "--private-key", "0x" + key, m]), ours, JSON.stringify(m));
  }
});

const A1 = "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed";
const A2 = "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359";
const ABI_CASES = [
  [["uint256"], ["0"]],
  [["uint8", "uint16", "uint64", "uint256"], ["255", "65535", "18446744073709551615", MAX.toString()]],
  [["int24", "int64", "int256"], ["-8388608", "-9223372036854775808", "-1"]],
  [["int24", "int256"], ["8388607", (2n ** 255n - 1n).toString()]],
  [["address", "bool", "bool"], [A1, true, false]],
  [["bytes", "string", "bytes"], ["0x" + "cd".repeat(33), "多钱包 wallets", "0x"]],
  [["address[]", "uint256[]"], [[A1, A2], []]],
  [["(uint256,address)", "(address,uint256)[]"], [["5", A1], [[A1, "1"], [A2, "2"]]]],
  [["address", "(uint256,address)", "(int64,uint256,uint256,address,bool)"], [A2, ["7", A1], ["-25", "0", "100", A2, true]]],
  [["(string,string,uint8,uint256)[]"], [[["Token", "TKN", "18", "1000"], ["", "", "0", "0"]]]],
  [["bytes32", "bytes4", "uint256[2]"], ["0x" + "11".repeat(32), "0xa9059cbb", ["1", "2"]]],
  [["address", "bytes", "int256", "int24", "(int64,uint256,uint256,address,bool)"], [A1, "0x" + "aa".repeat(43), "-5", "-100", ["30", "1", "2", A2, false]]],
];

function ethersValue(v) {
  return Array.isArray(v) ? v.map(ethersValue) : v;
}
function normalise(v) {
  if (Array.isArray(v)) return v.map(normalise);
  if (typeof v === "bigint") return v.toString();
  return v;
}

test("ABI encoding and decoding equal ethers and cast", () => {
  const coder = AbiCoder.defaultAbiCoder();
  for (const [types, values] of ABI_CASES) {
    const label = JSON.stringify(types);
    const ours = ok(["abi-encode", JSON.stringify(types), JSON.stringify(values)]);
    assert.equal(ours, coder.encode(types, ethersValue(values)), label);
    const sig = `f(${types.join(",")})`;
    if (!types.some((t) => t.includes("(") || t.includes("[")) && !values.some((v) => v === "")) {
      assert.equal(cast(["abi-encode", sig, ...values.map(String)]), ours, `${label} (cast)`);
    }
    const decoded = JSON.parse(ok(["abi-decode", JSON.stringify(types), ours]));
    assert.deepEqual(decoded, normalise(values), label);
    assert.deepEqual(normalise(coder.decode(types, ours).toArray(true)), decoded, `${label} (ethers decode)`);
  }
});

test("RLP, Keccak, checksums and CREATE2 equal ethers", () => {
  const rlps = [[], "0x", "0x00", "0x7f", "0x80", ["0x01", ["0x", "0x8080"]], "0x" + "ab".repeat(56), Array(20).fill("0x" + "cc".repeat(3))];
  for (const r of rlps) assert.equal(ok(["rlp-encode", JSON.stringify(r)]), encodeRlp(r), JSON.stringify(r));
  for (const h of ["0x", "0x00", "0x" + "a3".repeat(200), "0x616263"]) assert.equal(ok(["keccak", h]), keccak256(h), h);
  for (const a of [A1.toLowerCase(), A2.toUpperCase().replace("0X", "0x"), "0x0000000000000000000000000000000000000000"]) {
    assert.equal(ok(["checksum", a]), getAddress(a.toLowerCase()), a);
  }
  const cases = [
    ["0x0000000000000000000000000000000000000000", "0x" + "00".repeat(32), keccak256("0x00")],
    [A1, "0x" + "12".repeat(32), keccak256("0x6080604052")],
    [A2, "0x" + "00".repeat(31) + "01", "0x" + "ff".repeat(32)],
  ];
  for (const [d, s, h] of cases) {
    const ours = ok(["create2", d, s, h]);
    assert.equal(ours, getCreate2Address(d, s, h));
    assert.equal(ours, cast(["compute-address", d, "--salt", s, "--init-code-hash", h]).split(" ").pop());
  }
});

test("new wallets are valid key pairs", () => {
  const lines = ok(["wallet", "new", "25"]).split("\n");
  assert.equal(lines.length, 25);
  const seen = new Set();
  for (const line of lines) {
    const [addr, key] = line.split("----");
    assert.match(key, /^[0-9a-f]{64}$/);
    assert.equal(addr, computeAddress("0x" + key));
    seen.add(key);
  }
  assert.equal(seen.size, 25);
});

test("bad input gives one error line and status 1", () => {
  const cases = [
    ["keccak", "0x123"],
    ["keccak", "0xzz"],
    ["address", "00".repeat(32)],
    ["address", "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"],
    ["address", "1".repeat(65)],
    ["address", "1".repeat(63)],
    ["checksum", "0x1234"],
    ["sign-tx", "{not json"],
    ["sign-tx", JSON.stringify({ chainId: 1, privateKey: "00".repeat(32) })],
    ["sign-tx", JSON.stringify({ chainId: 1, nonce: "18446744073709551616", privateKey: KEYS[1] })],
    ["sign-tx", JSON.stringify({ chainId: 1, value: "-1", privateKey: KEYS[1] })],
    ["sign-tx", JSON.stringify({ chainId: 1, to: "0x12", privateKey: KEYS[1] })],
    ["sign-tx", '{"chainId":1,"value":1e30,"privateKey":"' + KEYS[1] + '"}'],
    ["abi-encode", '["uint8"]', '["256"]'],
    ["abi-encode", '["int24"]', '["-8388609"]'],
    ["abi-encode", '["uint256"]', '["-1"]'],
    ["abi-encode", '["address"]', '["0x1234"]'],
    ["abi-encode", '["uint256","bool"]', '["1"]'],
    ["abi-encode", '["uint257"]', '["1"]'],
    ["abi-encode", '["uint256"', '["1"]'],
    ["abi-decode", '["uint256"]', "0x01"],
    ["abi-decode", '["bool"]', "0x" + "00".repeat(31) + "02"],
    ["abi-decode", '["bytes"]', "0x" + "00".repeat(31) + "20" + "ff".repeat(32)],
    ["rlp-encode", '["0x1"]'],
    ["rlp-encode", "[1]"],
    ["rlp-encode", "[".repeat(50000) + "]".repeat(50000)],
    ["abi-encode", '["uint256"]', "[".repeat(50000) + "]".repeat(50000)],
    ["create2", A1, "0x01", keccak256("0x")],
    ["wallet", "new", "0"],
    ["wallet", "new", "x"],
    ["personal-sign", "zz", "m"],
    ["no-such-command"],
    ["keccak"],
  ];
  for (const args of cases) {
    const r = cli(args);
    const label = args.join(" ").slice(0, 80);
    assert.equal(r.code, 1, label);
    assert.equal(r.out, "", label);
    assert.match(r.err, /^dravolk-cli: [^\n]+\n$/, label);
    for (const a of args) if (/^[0-9a-f]{64}$/i.test(a)) assert.ok(!r.err.includes(a), "a key reached the error text");
  }
});

test("wallet vanity: every key owns its address in ethers, and the address meets the pattern", () => {
  const cases = [
    { args: ["--prefix", "a", "--suffix", "0"], check: (a) => a.slice(2, 3).toLowerCase() === "a" && a.endsWith("0") },
    { args: ["--prefix", "Ab", "--case-sensitive"], check: (a) => a.slice(2, 4) === "Ab" },
    { args: ["--suffix", "fE", "--case-sensitive", "--threads", "3"], check: (a) => a.endsWith("fE") },
    { args: [], check: () => true },
  ];
  for (const c of cases) {
    const lines = ok(["wallet", "vanity", ...c.args, "-n", "4"]).split("\n");
    assert.equal(lines.length, 4, c.args.join(" "));
    for (const line of lines) {
      const [address, key] = line.split("----");
      assert.match(key, /^[0-9a-f]{64}$/);
      assert.equal(new Wallet("0x" + key).address, address, line);
      assert.ok(c.check(address), `${address} for ${c.args.join(" ")}`);
    }
    assert.equal(new Set(lines).size, lines.length);
  }
});

test("wallet vanity on each walk path: keys own their addresses in ethers; --stats names the path", (t) => {
  for (const path of ["portable", "avx2", "avx512ifma"]) {
    const r = cli(["wallet", "vanity", "--prefix", "Be", "--case-sensitive", "-n", "3", "--path", path, "--stats"]);
    if (/cannot run the path/.test(r.err)) {
      t.diagnostic(`skipped: this processor lacks ${path}`);
      continue;
    }
    assert.equal(r.code, 0, r.err);
    const lines = r.out.trim().split("\n");
    assert.equal(lines.length, 3, path);
    for (const line of lines) {
      const [address, key] = line.split("----");
      assert.equal(new Wallet("0x" + key).address, address, `${path}: ${line}`);
      assert.equal(address.slice(2, 4), "Be", `${path}: ${address}`);
    }
    assert.match(r.err, new RegExp(`path ${path} `));
  }
});

test("wallet vanity refuses patterns that can never match", () => {
  const cases = [
    [["--prefix", "0xab"], /prefix may hold only hex digits/],
    [["--suffix", "g"], /suffix may hold only hex digits/],
    [["--prefix", "1".repeat(41)], /longer than the 40 digits/],
    [["--prefix", "1".repeat(40), "--suffix", "2"], /overlap and disagree/],
    [["-n", "0"], /-n must be a whole number/],
    [["--threads"], /needs a value/],
    [["--bogus"], /unknown option/],
    [["--path", "avx"], /unknown path avx/],
  ];
  for (const [args, message] of cases) {
    const r = cli(["wallet", "vanity", ...args]);
    assert.equal(r.code, 1, args.join(" "));
    assert.match(r.err, message);
    assert.equal(r.out, "");
  }
});
