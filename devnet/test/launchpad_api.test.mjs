// The devnet's launchpad web service: sign-in against the wallet's signature, access tokens on upload
// and creation, the picture checks, the creation checks, creation arguments that the manager accepts
// only from the signed-in wallet, and the fault switches.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Wallet } from 'ethers';
import { connect, devnetPerFile, expectRevert, send } from '../lib/testkit.mjs';
import { predictToken } from '../lib/launchpad.mjs';
import { MAX_PICTURE, PATHS, signInMessage } from '../lib/launchpad_api.mjs';

let d;
let c;

devnetPerFile(async (dev) => {
  d = dev.d;
  c = connect(d);
});

const PNG = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');
const PICTURES = {
  png: PNG,
  gif: Buffer.from('GIF89a\x01\x00\x01\x00', 'latin1'),
  jpeg: Buffer.from('ffd8ffe000104a464946', 'hex'),
  webp: Buffer.concat([Buffer.from('RIFF\x24\x00\x00\x00WEBPVP8 ', 'latin1'), Buffer.alloc(8)]),
};

async function post(path, body, headers = {}) {
  const res = await fetch(d.launchpadApi.url + path, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {}
  return { status: res.status, text, json };
}

const control = (path, body, method = 'POST') =>
  fetch(d.launchpadApi.url + path, { method, headers: { authorization: d.launchpadApi.token }, body: method === 'GET' ? undefined : JSON.stringify(body) })
    .then((r) => r.json());

async function nonceFor(wallet) {
  const r = await post(PATHS.nonce, { accountAddress: wallet.address, verifyType: 'LOGIN', networkCode: 'BSC' });
  assert.equal(r.json.code, 0, r.text);
  return r.json.data;
}

const loginBody = (address, signature) => ({
  region: 'WEB', langType: 'EN', loginIp: '', inviteCode: '',
  verifyInfo: { address, networkCode: 'BSC', signature, verifyType: 'LOGIN' }, walletName: 'MetaMask',
});

async function signIn(wallet) {
  const nonce = await nonceFor(wallet);
  const r = await post(PATHS.login, loginBody(wallet.address, wallet.signMessageSync(signInMessage(nonce))));
  assert.equal(r.json.code, 0, r.text);
  return r.json.data;
}

async function upload(access, bytes, name = 'logo.png') {
  const form = new FormData();
  form.append('file', new Blob([bytes], { type: 'application/octet-stream' }), name);
  const res = await fetch(d.launchpadApi.url + PATHS.upload, { method: 'POST', headers: { 'meme-web-access': access }, body: form });
  return { status: res.status, json: await res.json().catch(() => null) };
}

const RAISED_BNB = {
  symbol: 'BNB', nativeSymbol: 'BNB', symbolAddress: '0xbb4cdb9cbd36b01bd1cbaebf2de08d9173bc095c', deployCost: '0',
  buyFee: '0.01', sellFee: '0.01', minTradeFee: '0', b0Amount: '8', totalBAmount: '24', totalAmount: '1000000000',
  logoUrl: 'https://static.four.meme/market/logo.png', tradeLevel: ['0.1', '0.5', '1'], status: 'PUBLISH',
  buyTokenLink: 'https://pancakeswap.finance/swap', reservedNumber: 10, saleRate: '0.8', networkCode: 'BSC', platform: 'MEME',
};

const creation = (imgUrl, over = {}) => ({
  name: 'Local Launch', shortName: 'LOCL', desc: 'a token of the devnet', totalSupply: 1000000000, raisedAmount: 24,
  saleRate: 0.8, reserveRate: 0, imgUrl, raisedToken: RAISED_BNB, launchTime: Date.now(), funGroup: false, preSale: '0',
  clickFun: false, symbol: 'BNB', label: 'Meme', lpTradingFee: 0.0025, ...over,
});

describe('launchpad web service', () => {
  it('is named in devnet.json', () => {
    assert.match(d.launchpadApi.url, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.ok(d.launchpadApi.token.length >= 32);
  });

  it('signs in only with the signature of the nonce by the address, once per nonce', async () => {
    const w = c.wallets[0];
    const other = c.wallets[1];
    const cases = [
      { what: 'another wallet signed', sign: (n) => other.signMessageSync(signInMessage(n)) },
      { what: 'another message', sign: (n) => w.signMessageSync(`sign in ${n}`) },
      { what: 'upper-case hex', sign: (n) => '0x' + w.signMessageSync(signInMessage(n)).slice(2).toUpperCase() },
    ];
    for (const k of cases) {
      const nonce = await nonceFor(w);
      const r = await post(PATHS.login, loginBody(w.address, k.sign(nonce)));
      assert.notEqual(r.json.code, 0, k.what);
    }
    const nonce = await nonceFor(w);
    const signature = w.signMessageSync(signInMessage(nonce));
    assert.equal((await post(PATHS.login, loginBody(w.address, signature))).json.code, 0);
    assert.notEqual((await post(PATHS.login, loginBody(w.address, signature))).json.code, 0, 'nonce used twice');
  });

  it('stores the four picture formats below 5 MiB for a signed-in wallet only', async () => {
    const access = await signIn(c.wallets[0]);
    for (const [format, bytes] of Object.entries(PICTURES)) {
      const r = await upload(access, bytes);
      assert.equal(r.json.code, 0, format);
      assert.match(r.json.data, new RegExp(`/images/[0-9a-f]+\\.${format}$`));
      const back = await fetch(r.json.data);
      assert.deepEqual(Buffer.from(await back.arrayBuffer()), bytes);
    }
    const below = Buffer.concat([PNG, Buffer.alloc(MAX_PICTURE - 1 - PNG.length)]);
    assert.equal((await upload(access, below)).json.code, 0, 'one byte below 5 MiB');
    const refused = [
      ['exactly 5 MiB', access, Buffer.concat([PNG, Buffer.alloc(MAX_PICTURE - PNG.length)])],
      ['not a picture', access, Buffer.from('just text')],
      ['no access token', '', PNG],
      ['unknown access token', 'f'.repeat(64), PNG],
    ];
    for (const [what, token, bytes] of refused) assert.notEqual((await upload(token, bytes)).json?.code, 0, what);
  });

  it('checks the creation request', async () => {
    const access = await signIn(c.wallets[0]);
    const img = (await upload(access, PNG)).json.data;
    const h = { 'meme-web-access': access };
    assert.equal((await post(PATHS.create, creation(img, { name: '二'.repeat(20) }), h)).json.code, 0, '20 characters');
    const bad = [
      { name: 'x'.repeat(21) }, { name: '' }, { shortName: 'ABCDEFGHIJK' }, { webUrl: 'http://x.io' },
      { twitterUrl: 'HTTPS://x.io' }, { imgUrl: 'https://elsewhere/p.png' }, { raisedToken: { ...RAISED_BNB, symbol: 'CAKE' } },
      { raisedToken: Object.fromEntries(Object.entries(RAISED_BNB).filter(([k]) => k !== 'platform')) },
      { preSale: 'abc' }, { label: 'Nothing' }, { totalSupply: 5 },
    ];
    for (const over of bad) assert.notEqual((await post(PATHS.create, creation(img, over), h)).json.code, 0, JSON.stringify(over));
    assert.notEqual((await post(PATHS.create, creation(img), {})).json.code, 0, 'without an access token');
  });

  it('hands out creation arguments the manager takes from the signed-in wallet only', async () => {
    const w = c.wallets[2].connect(c.provider);
    const access = await signIn(w);
    const img = (await upload(access, PNG)).json.data;
    const r = await post(PATHS.create, creation(img), { 'meme-web-access': access });
    assert.equal(r.json.code, 0, r.text);
    const { createArg, signature, totalAmount } = r.json.data;
    assert.equal(totalAmount, '1000000000');
    const manager = c.at('TokenManager', d.launchpad.manager);
    await expectRevert(manager.connect(c.wallets[3]).createToken.staticCall(createArg, signature), /not the creator/);
    const tampered = createArg.slice(0, -2) + (createArg.endsWith('00') ? '01' : '00');
    await expectRevert(manager.connect(w).createToken.staticCall(tampered, signature), /bad signature/);
    await send(manager.connect(w).createToken(createArg, signature));
    const token = c.at('MemeToken', predictToken(d.launchpad.tokenDeployer, d.launchpad.tokenCodeHash, createArg));
    assert.equal(await token.symbol(), 'LOCL');
  });

  it('answers each switched fault once, on the path it names', async () => {
    const w = Wallet.createRandom();
    const body = { accountAddress: w.address, verifyType: 'LOGIN', networkCode: 'BSC' };
    const cases = [
      { next: 'code', msg: 'busy', check: (r) => assert.deepEqual([r.status, r.json.code !== 0, r.json.msg], [200, true, 'busy']) },
      { next: '500', check: (r) => assert.equal(r.status, 500) },
      { next: '502', check: (r) => assert.equal(r.status, 502) },
      { next: 'not-json', check: (r) => assert.equal(r.json, null) },
    ];
    for (const k of cases) {
      await control('/_fault', { next: k.next, path: 'nonce', msg: k.msg });
      assert.equal((await post(PATHS.login, {})).json.code !== 0, true, 'another path is untouched');
      k.check(await post(PATHS.nonce, body));
      assert.equal((await post(PATHS.nonce, body)).json.code, 0, `${k.next} only once`);
    }
    await control('/_fault', { next: 'silent' });
    await assert.rejects(fetch(d.launchpadApi.url + PATHS.nonce, { method: 'POST', body: JSON.stringify(body), signal: AbortSignal.timeout(500) }));
    assert.equal((await post(PATHS.nonce, body)).json.code, 0);
    const log = await control('/_log', null, 'GET');
    assert.ok(log.some((e) => e.outcome === 'fault' && e.fault === 'silent'));
    const unauthorized = await fetch(d.launchpadApi.url + '/_fault', { method: 'POST', body: '{"next":"500"}' });
    assert.equal(unauthorized.status, 401);
  });
});
