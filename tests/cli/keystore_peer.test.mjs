// Keystore files (version 3) between dravolk-cli, ethers.js and cast: each decrypts what the others
// write, byte-exact keys, with scrypt and PBKDF2; a wrong password and a changed file are refused.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync, readFileSync, rmSync, chmodSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createCipheriv, randomBytes, randomUUID } from "node:crypto";
import { Wallet, keccak256, pbkdf2, getBytes, hexlify, concat } from "ethers";

const CLI = process.env.DRAVOLK_CLI;
const ROOT = process.env.DRAVOLK_ROOT;
const CAST = join(ROOT, "node_modules/.bin/cast");
assert.ok(CLI, "DRAVOLK_CLI must point at dravolk-cli");

const dir = mkdtempSync(join(tmpdir(), "dravolk-keystore-"));
process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
let files = 0;
function file(text, mode = 0o600) {
  const path = join(dir, `f${files++}.json`);
  writeFileSync(path, text, { mode });
  chmodSync(path, mode);
  return path;
}

// dravolk-cli with the password in the environment (env) or in a file (passwordFile).
function cli(args, { input = "", password, passwordFile } = {}) {
  const env = { ...process.env };
  delete env.DRAVOLK_PASSWORD;
  if (password !== undefined) env.DRAVOLK_PASSWORD = password;
  const full = passwordFile ? [...args, "--password-file", passwordFile] : args;
  const r = spawnSync(CLI, full, { input, env, encoding: "utf8" });
  return { code: r.status, out: r.stdout.trim(), err: r.stderr };
}

const KEYS = [
  "7a28b5ba57c53603b0b07b56bba752f7784bf506fa95edc395f5cf6c7514fe9d",
  "0000000000000000000000000000000000000000000000000000000000000001",
  "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140",
];
const PASSWORD = "correct horse 电池";

test("ethers.js and cast decrypt the keystores dravolk-cli writes (scrypt and PBKDF2)", async () => {
  for (const [i, key] of KEYS.entries()) {
    const kdf = i % 2 ? "pbkdf2" : "scrypt";
    // The key with and without "0x"; the password from the environment and from a file.
    const r = i === 2
      ? cli(["wallet", "encrypt", "--kdf", kdf], { input: key + "\n", passwordFile: file(PASSWORD + "\n") })
      : cli(["wallet", "encrypt", "--kdf", kdf], { input: "0x" + key, password: PASSWORD });
    assert.equal(r.code, 0, r.err);
    assert.equal(r.err, "");
    const json = JSON.parse(r.out);
    assert.equal(json.version, 3);
    assert.equal(json.crypto.kdf, kdf);
    if (kdf === "scrypt") assert.deepEqual([json.crypto.kdfparams.n, json.crypto.kdfparams.r, json.crypto.kdfparams.p], [131072, 8, 1]);
    else assert.equal(json.crypto.kdfparams.c, 262144);
    assert.ok(!r.out.includes(key), "the key is not in the file");

    const wallet = await Wallet.fromEncryptedJson(r.out, PASSWORD);
    assert.equal(wallet.privateKey, "0x" + key, `ethers, ${kdf}`);

    const castDir = mkdtempSync(join(dir, "cast-"));
    writeFileSync(join(castDir, "acct"), r.out);
    const castOut = execFileSync(CAST, ["wallet", "decrypt-keystore", "-k", castDir, "acct"],
      { encoding: "utf8", env: { ...process.env, CAST_UNSAFE_PASSWORD: PASSWORD } });
    assert.match(castOut, new RegExp(`0x${key}\\b`), `cast, ${kdf}`);
  }
});

// A PBKDF2 keystore built from ethers' primitives (ethers and cast write scrypt only).
function pbkdf2Keystore(key, password) {
  const salt = randomBytes(32), iv = randomBytes(16);
  const dk = getBytes(pbkdf2(new TextEncoder().encode(password), salt, 262144, 32, "sha256"));
  const cipher = createCipheriv("aes-128-ctr", dk.slice(0, 16), iv);
  const ciphertext = Buffer.concat([cipher.update(Buffer.from(key, "hex")), cipher.final()]);
  const mac = keccak256(concat([dk.slice(16, 32), ciphertext])).slice(2);
  return JSON.stringify({
    address: new Wallet("0x" + key).address.slice(2).toLowerCase(), id: randomUUID(), version: 3,
    crypto: { cipher: "aes-128-ctr", cipherparams: { iv: iv.toString("hex") }, ciphertext: ciphertext.toString("hex"),
      kdf: "pbkdf2", kdfparams: { c: 262144, dklen: 32, prf: "hmac-sha256", salt: salt.toString("hex") }, mac },
  });
}

test("dravolk-cli decrypts the keystores ethers.js and cast write", async () => {
  for (const key of KEYS) {
    const written = [
      ["ethers (scrypt)", await new Wallet("0x" + key).encrypt(PASSWORD)],
      ["ethers primitives (PBKDF2)", pbkdf2Keystore(key, PASSWORD)],
    ];
    const castDir = mkdtempSync(join(dir, "cast-"));
    execFileSync(CAST, ["wallet", "import", "acct", "-k", castDir, "--private-key", "0x" + key, "--unsafe-password", PASSWORD]);
    written.push(["cast (scrypt)", readFileSync(join(castDir, "acct"), "utf8")]);
    for (const [who, text] of written) {
      const path = file(text);
      const r = cli(["wallet", "decrypt", path], { password: PASSWORD });
      assert.equal(r.code, 0, `${who}: ${r.err}`);
      assert.equal(r.out, key, who);
      const fromFile = cli(["wallet", "decrypt", path], { passwordFile: file(PASSWORD) });
      assert.equal(fromFile.out, key, `${who}, password file`);
    }
  }
});

test("a wrong password, a changed file and a missing password are refused without key or password", async () => {
  const key = KEYS[0];
  const text = await new Wallet("0x" + key).encrypt(PASSWORD);
  const json = JSON.parse(text);
  const flip = (hex) => (hex[0] === "0" ? "1" : "0") + hex.slice(1);
  const changed = structuredClone(json);
  const section = changed.crypto ?? changed.Crypto;  // ethers writes "Crypto"
  section.ciphertext = flip(section.ciphertext);
  const cases = [
    ["wrong password", file(text), { password: PASSWORD + "x" }, /wrong password/],
    ["changed ciphertext", file(JSON.stringify(changed)), { password: PASSWORD }, /wrong password, or the file was changed/],
    ["no password", file(text), {}, /DRAVOLK_PASSWORD/],
    ["not a keystore", file("{\"version\":3}"), { password: PASSWORD }, /crypto missing/],
  ];
  for (const [what, path, opts, message] of cases) {
    const r = cli(["wallet", "decrypt", path], opts);
    assert.equal(r.code, 1, what);
    assert.equal(r.out, "", what);
    assert.match(r.err, message, what);
    assert.ok(!r.err.includes(key) && !r.err.includes(PASSWORD), what);
  }
  // A password is never an argument.
  const r = cli(["wallet", "encrypt", "--password", PASSWORD], { input: key });
  assert.equal(r.code, 1);
  assert.ok(!r.err.includes(PASSWORD));
  // An empty password would protect nothing.
  assert.equal(cli(["wallet", "encrypt"], { input: key, password: "" }).code, 1);
  // A bad key is refused without repeating it.
  const bad = cli(["wallet", "encrypt"], { input: "zz" + key.slice(2), password: PASSWORD });
  assert.equal(bad.code, 1);
  assert.ok(!bad.err.includes(key.slice(2)));
});
