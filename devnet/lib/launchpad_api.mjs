// A local launchpad web service beside the node, speaking the four requests a launchpad's web site
// answers: a sign-in nonce, the sign-in, the picture upload and the token creation. The creation
// answers with creation arguments signed by the launchpad signer, which the manager contract checks
// on chain, so only a request this service accepted can create a token.
//
//   POST /meme-api/v1/private/user/nonce/generate   {accountAddress, verifyType: "LOGIN", networkCode}
//   POST /meme-api/v1/private/user/login/dex        {region, langType, loginIp, inviteCode, verifyInfo, walletName}
//   POST /meme-api/v1/private/token/upload          multipart form, field "file"; header Meme-Web-Access
//   POST /meme-api/v1/private/token/create          the creation request; header Meme-Web-Access
//   GET  /images/<name>                             an uploaded picture
// Replies are {"code": 0, "msg": "success", "data": …}; a refused request is a 200 with a code other
// than 0 and the reason in "msg".
//
// Test controls, with the header Authorization: <control token>:
//   POST /_fault  {"next": F, "path": "nonce"|"login"|"upload"|"create" (optional), "msg": text (for "code")}:
//                 the next request (on that path) is answered with a code other than 0 and the msg
//                 ("code"), HTTP 500 ("500") or 502 ("502"), a body that is not JSON ("not-json"), or no
//                 answer at all ("silent").
//   GET  /_log    what arrived and what came of it (also appended to the log file, one JSON line each)
import { createServer } from 'node:http';
import { appendFileSync, writeFileSync } from 'node:fs';
import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';
import { getAddress, isAddress, verifyMessage, ZeroAddress } from 'ethers';
import { encodeCreateArgs, signCreateArgs } from './launchpad.mjs';

export const FAULTS = ['code', '500', '502', 'not-json', 'silent'];
export const PATHS = {
  nonce: '/meme-api/v1/private/user/nonce/generate',
  login: '/meme-api/v1/private/user/login/dex',
  upload: '/meme-api/v1/private/token/upload',
  create: '/meme-api/v1/private/token/create',
};
export const MAX_PICTURE = 5 * 1024 * 1024; // a picture must be smaller than this
const MAX_JSON = 1 << 20;
const MAX_FORM = MAX_PICTURE + (64 << 10);
const NONCE_TTL_MS = 5 * 60 * 1000;
const E18 = 10n ** 18n;
const TAGS = ['Meme', 'AI', 'Defi', 'Games', 'Infra', 'De-Sci', 'Social', 'Depin', 'Charity', 'Others'];
const RAISED_TOKEN_KEYS = ['symbol', 'nativeSymbol', 'symbolAddress', 'deployCost', 'buyFee', 'sellFee', 'minTradeFee',
  'b0Amount', 'totalBAmount', 'totalAmount', 'logoUrl', 'tradeLevel', 'status', 'buyTokenLink', 'reservedNumber',
  'saleRate', 'networkCode', 'platform'];

/** The message a wallet signs to sign in with a nonce. */
export const signInMessage = (nonce) => `You are sign in Meme ${nonce}`;

/** The picture format of the bytes, by their signature; null for anything else. */
export function pictureFormat(bytes) {
  const b = Buffer.from(bytes);
  if (b.length >= 8 && b.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))) return 'png';
  if (b.length >= 6 && (b.subarray(0, 6).toString('latin1') === 'GIF87a' || b.subarray(0, 6).toString('latin1') === 'GIF89a')) return 'gif';
  if (b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff) return 'jpeg';
  if (b.length >= 12 && b.subarray(0, 4).toString('latin1') === 'RIFF' && b.subarray(8, 12).toString('latin1') === 'WEBP') return 'webp';
  return null;
}

function sameText(given, expected) {
  const a = Buffer.from(String(given ?? ''));
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > limit) {
        reject(Object.assign(new Error('body too large'), { tooLarge: true }));
        req.resume();
      } else parts.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

function sendJson(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

const ok = (data) => ({ code: 0, msg: 'success', data });
const refuse = (msg, code = 1) => ({ code, msg, data: null });

/** Whole units of a decimal text, scaled by 10^18, exactly; null when it is not a plain decimal. */
function scaled(text) {
  const m = /^(\d+)(?:\.(\d{1,18}))?$/.exec(String(text));
  if (!m) return null;
  return BigInt(m[1]) * E18 + BigInt((m[2] ?? '').padEnd(18, '0') || '0');
}

const charCount = (s) => [...s].length;

/** The reason a creation request is refused, or null when it is acceptable. */
export function creationProblem(r, pictures) {
  if (r === null || typeof r !== 'object' || Array.isArray(r)) return 'request is not an object';
  if (typeof r.name !== 'string' || !r.name.trim() || charCount(r.name) > 20) return 'name: 1 to 20 characters';
  if (typeof r.shortName !== 'string' || !r.shortName.trim() || charCount(r.shortName) > 10) return 'shortName: 1 to 10 characters';
  if (typeof r.desc !== 'string') return 'desc: a text';
  for (const k of ['webUrl', 'twitterUrl', 'telegramUrl']) {
    if (k in r && (typeof r[k] !== 'string' || !r[k].startsWith('https://'))) return `${k}: an https:// link`;
  }
  if (r.totalSupply !== 1000000000) return 'totalSupply: 1000000000';
  if (r.raisedAmount !== 24) return 'raisedAmount: 24';
  if (r.saleRate !== 0.8) return 'saleRate: 0.8';
  if (r.reserveRate !== 0) return 'reserveRate: 0';
  if (typeof r.imgUrl !== 'string' || !pictures.has(r.imgUrl)) return 'imgUrl: not a picture uploaded here';
  const t = r.raisedToken;
  if (t === null || typeof t !== 'object') return 'raisedToken: an object';
  for (const k of RAISED_TOKEN_KEYS) if (!(k in t)) return `raisedToken.${k} missing`;
  if (t.symbol !== 'BNB' || t.networkCode !== 'BSC' || String(t.symbolAddress).toLowerCase() !== '0xbb4cdb9cbd36b01bd1cbaebf2de08d9173bc095c') {
    return 'raisedToken: only BNB is raised here';
  }
  if (!Array.isArray(t.tradeLevel) || !t.tradeLevel.every((x) => typeof x === 'string')) return 'raisedToken.tradeLevel: a list of texts';
  if (!Number.isSafeInteger(r.launchTime) || r.launchTime < 0) return 'launchTime: milliseconds';
  if (r.funGroup !== false || r.clickFun !== false) return 'funGroup and clickFun: false';
  if (typeof r.preSale !== 'string' || scaled(r.preSale) === null) return 'preSale: a decimal text';
  if (r.symbol !== t.symbol) return 'symbol: the raised token\'s';
  if (!TAGS.includes(r.label)) return 'label: one of the tags';
  if (r.lpTradingFee !== 0.0025) return 'lpTradingFee: 0.0025';
  return null;
}

/**
 * Starts the service on 127.0.0.1 (port 0: any free one). chainId, manager and signerKey make the
 * creation arguments the manager accepts; nextTokenId numbers the tokens. Returns { url, token, close() }.
 */
export async function startLaunchpadApi({ chainId, manager, signerKey, logFile, nextTokenId = 1, port = 0,
  token = randomBytes(24).toString('hex') }) {
  const entries = [];
  const nonces = new Map(); // lower-case address → { nonce, expires }
  const sessions = new Map(); // access token → address
  const pictures = new Map(); // URL → { name, bytes, format }
  let faults = []; // { next, path, msg }
  let tokenId = nextTokenId;
  let base = '';
  if (logFile) writeFileSync(logFile, '');
  const record = (entry) => {
    const e = { time: new Date().toISOString(), ...entry };
    entries.push(e);
    if (logFile) appendFileSync(logFile, JSON.stringify(e) + '\n');
  };

  function takeFault(name) {
    const i = faults.findIndex((f) => !f.path || f.path === name);
    return i < 0 ? null : faults.splice(i, 1)[0];
  }

  const signedIn = (req) => sessions.get(String(req.headers['meme-web-access'] ?? '')) ?? null;

  const handlers = {
    async nonce(req, body) {
      const r = parseJson(body);
      if (!r || !isAddress(r.accountAddress ?? '') || r.verifyType !== 'LOGIN' || typeof r.networkCode !== 'string') {
        return refuse('bad nonce request');
      }
      const nonce = randomBytes(16).toString('hex');
      nonces.set(r.accountAddress.toLowerCase(), { nonce, expires: Date.now() + NONCE_TTL_MS });
      return ok(nonce);
    },

    async login(req, body) {
      const r = parseJson(body);
      const v = r?.verifyInfo;
      if (!v || r.region !== 'WEB' || r.walletName !== 'MetaMask' || v.verifyType !== 'LOGIN' || !isAddress(v.address ?? '')) {
        return refuse('bad sign-in request');
      }
      if (!/^0x[0-9a-f]{130}$/.test(v.signature ?? '')) return refuse('signature: 0x and 130 lower-case hex digits');
      const pending = nonces.get(v.address.toLowerCase());
      if (!pending || pending.expires < Date.now()) return refuse('no nonce for this address');
      nonces.delete(v.address.toLowerCase()); // one sign-in per nonce
      let signer;
      try {
        signer = verifyMessage(signInMessage(pending.nonce), v.signature);
      } catch {
        return refuse('signature does not verify');
      }
      if (signer !== getAddress(v.address)) return refuse('signature is not the address\'s');
      const access = randomBytes(32).toString('hex');
      sessions.set(access, signer);
      return ok(access);
    },

    async upload(req, body) {
      if (!signedIn(req)) return refuse('not signed in', 401);
      const type = String(req.headers['content-type'] ?? '');
      if (!type.startsWith('multipart/form-data')) return refuse('not a multipart form');
      let form;
      try {
        form = await new Response(body, { headers: { 'content-type': type } }).formData();
      } catch {
        return refuse('form does not parse');
      }
      const file = form.get('file');
      if (!file || typeof file === 'string') return refuse('no file');
      const bytes = Buffer.from(await file.arrayBuffer());
      if (bytes.length >= MAX_PICTURE) return refuse('picture too large');
      const format = pictureFormat(bytes);
      if (!format) return refuse('not a WEBP, PNG, GIF or JPEG picture');
      const name = `${createHash('sha256').update(bytes).digest('hex').slice(0, 32)}.${format}`;
      const url = `${base}/images/${name}`;
      pictures.set(url, { name: file.name, bytes, format });
      return ok(url);
    },

    async create(req, body) {
      const creator = signedIn(req);
      if (!creator) return refuse('not signed in', 401);
      const r = parseJson(body);
      const problem = creationProblem(r, pictures);
      if (problem) return refuse(problem);
      const t = r.raisedToken;
      const nowSeconds = Math.floor(Date.now() / 1000);
      const launchSeconds = Math.floor(r.launchTime / 1000);
      const id = tokenId++;
      const args = {
        tokenId: id,
        salt: '0x' + randomBytes(32).toString('hex'),
        name: r.name,
        symbol: r.shortName,
        totalSupply: BigInt(t.totalAmount) * E18,
        saleAmount: scaled(t.saleRate) * BigInt(t.totalAmount),
        raisedAmount: scaled(t.totalBAmount),
        b0Amount: scaled(t.b0Amount),
        quote: ZeroAddress,
        // a time already come means at once; only the creator may buy before a later one
        launchTime: launchSeconds > nowSeconds ? BigInt(launchSeconds) : 0n,
        tradingFeeRate: scaled(t.buyFee) * 10000n / E18,
        minTradingFee: scaled(t.minTradeFee),
        creator,
      };
      const createArg = encodeCreateArgs(args);
      const signature = signCreateArgs(signerKey, chainId, manager, createArg);
      return ok({
        tokenId: id,
        totalAmount: String(t.totalAmount),
        saleAmount: String(args.saleAmount / E18),
        template: 0,
        launchTime: r.launchTime,
        serverTime: Date.now(),
        createArg,
        signature,
        bamount: String(t.b0Amount),
        tamount: String(args.totalSupply / E18),
      });
    },
  };

  function parseJson(body) {
    try {
      const v = JSON.parse(body.toString('utf8'));
      return v !== null && typeof v === 'object' ? v : null;
    } catch {
      return null;
    }
  }

  async function serve(req, res, name) {
    let body;
    try {
      body = await readBody(req, name === 'upload' ? MAX_FORM : MAX_JSON);
    } catch (e) {
      record({ path: name, outcome: 'refused', reason: e.message });
      return sendJson(res, 200, refuse(e.tooLarge ? 'picture too large' : 'body unreadable'));
    }
    const f = takeFault(name);
    if (f) {
      record({ path: name, outcome: 'fault', fault: f.next });
      switch (f.next) {
        case 'code': return sendJson(res, 200, refuse(f.msg ?? 'fault switched on', 1));
        case '500': case '502': return sendJson(res, Number(f.next), { code: Number(f.next), msg: 'server error' });
        case 'not-json': {
          res.writeHead(200, { 'content-type': 'text/html' });
          return res.end('<html><body>Bad gateway</body></html>');
        }
        case 'silent': return; // no answer; the client gives up
      }
    }
    const reply = await handlers[name](req, body);
    record({ path: name, outcome: reply.code === 0 ? 'ok' : 'refused', ...(reply.code === 0 ? {} : { reason: reply.msg }) });
    sendJson(res, 200, reply);
  }

  const routes = Object.fromEntries(Object.entries(PATHS).map(([k, v]) => [v, k]));
  const server = createServer(async (req, res) => {
    try {
      const path = (req.url ?? '').split('?')[0];
      if (req.method === 'POST' && routes[path]) return await serve(req, res, routes[path]);
      if (req.method === 'GET' && path.startsWith('/images/')) {
        const p = pictures.get(`${base}${path}`);
        if (!p) return sendJson(res, 404, refuse('no such picture'));
        res.writeHead(200, { 'content-type': `image/${p.format}`, 'content-length': p.bytes.length });
        return res.end(p.bytes);
      }
      if (path === '/_fault' || path === '/_log') {
        const text = (await readBody(req, MAX_JSON)).toString('utf8');
        if (!sameText(req.headers.authorization, token)) return sendJson(res, 401, { error: 'unauthorized' });
        if (req.method === 'GET' && path === '/_log') return sendJson(res, 200, entries);
        if (req.method === 'POST' && path === '/_fault') {
          const f = JSON.parse(text || '{}');
          if (f.next === null) {
            faults = [];
            return sendJson(res, 200, { faults });
          }
          if (!FAULTS.includes(f.next)) return sendJson(res, 400, { error: `faults: ${FAULTS.join(', ')}` });
          if (f.path !== undefined && !(f.path in PATHS)) return sendJson(res, 400, { error: `paths: ${Object.keys(PATHS).join(', ')}` });
          faults.push({ next: f.next, path: f.path, msg: f.msg });
          return sendJson(res, 200, { faults });
        }
      }
      sendJson(res, 404, refuse('not found', 404));
    } catch (e) {
      if (!res.headersSent) sendJson(res, 500, refuse(e.message, 500));
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  base = `http://127.0.0.1:${server.address().port}`;
  return {
    url: base,
    token,
    close: () => new Promise((r) => { server.closeAllConnections?.(); server.close(() => r()); }),
  };
}
