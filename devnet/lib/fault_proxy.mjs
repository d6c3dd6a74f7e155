// A fault proxy for tests: stands between the program and a JSON-RPC node or the bundle relay,
// passes every request on, and injects one fault on request:
//
//   drop         pass the next `count` matching requests on, then drop their answers (the
//                connection is reset after the target has acted on them)
//   reset-after  answer the next `after` matching requests (or requests of `countMethod`), then
//                reset the connection of every later matching one; with "forward": true (the
//                default) the target still gets them
//   stall        hold matching requests unanswered (never passed on) until the fault changes
//   pass         no fault
//
// A request matches when its JSON-RPC method is `method`, or any request when none is given.
//
//   node devnet/lib/fault_proxy.mjs <target-url> [port]    prints "listening <port>" once ready
//   POST /_fault  {"mode":"drop","method":"eth_sendRawTransaction","count":1}
//   GET  /_stats  {"requests":{method:n},"dropped":n,"reset":n,"stalled":n}
//
// Control paths are served on the proxy's own path prefix /_ and never passed on.
import { createServer, request as httpRequest } from 'node:http';
import { fileURLToPath } from 'node:url';

const MAX_BODY = 8 << 20;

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
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

function methodOf(body) {
  try {
    const parsed = JSON.parse(body.toString('utf8'));
    return typeof parsed?.method === 'string' ? parsed.method : null;
  } catch {
    return null;
  }
}

function forward(target, req, body) {
  return new Promise((resolve, reject) => {
    const url = new URL(req.url, target);
    const headers = { ...req.headers, host: url.host, 'content-length': body.length };
    const out = httpRequest(url, { method: req.method, headers }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
      res.on('error', reject);
    });
    out.on('error', reject);
    out.end(body);
  });
}

/** Starts the proxy in front of target (a URL). Returns { url, port, setFault(f), stats(), close() }. */
export async function startFaultProxy(target, port = 0) {
  let fault = { mode: 'pass' };
  let seen = 0; // matching requests since the fault was set
  const stats = { requests: {}, dropped: 0, reset: 0, stalled: 0 };
  const held = new Set();

  const setFault = (f) => {
    fault = { mode: 'pass', ...f };
    seen = 0;
    for (const res of held) res.socket?.destroy();
    held.clear();
  };

  async function relay(req, res, body) {
    const method = methodOf(body);
    stats.requests[method ?? '?'] = (stats.requests[method ?? '?'] ?? 0) + 1;
    const matches = fault.mode !== 'pass' && (!fault.method || fault.method === method);
    // reset-after counts the requests of countMethod (else the matching ones) towards `after`.
    const counter = fault.mode === 'reset-after' ? (fault.countMethod ?? fault.method) : fault.method;
    if (fault.mode !== 'pass' && (!counter || counter === method)) seen++;
    const nth = seen;
    if (matches && fault.mode === 'stall') {
      stats.stalled++;
      held.add(res);
      res.on('close', () => held.delete(res));
      return;
    }
    const resetNow = matches && fault.mode === 'reset-after' && nth > (fault.after ?? 0);
    if (resetNow && fault.forward === false) {
      stats.reset++;
      return req.socket.destroy();
    }
    const answer = await forward(target, req, body);
    if (resetNow || (matches && fault.mode === 'drop' && nth <= (fault.count ?? 1))) {
      if (resetNow) stats.reset++;
      else stats.dropped++;
      return req.socket.destroy();
    }
    const headers = { ...answer.headers };
    delete headers['transfer-encoding'];
    headers['content-length'] = answer.body.length;
    res.writeHead(answer.status, headers);
    res.end(answer.body);
  }

  const server = createServer(async (req, res) => {
    try {
      const body = await readBody(req);
      if (req.url.startsWith('/_fault') && req.method === 'POST') {
        setFault(JSON.parse(body.toString('utf8') || '{}'));
        res.writeHead(200, { 'content-type': 'application/json' });
        return res.end(JSON.stringify(fault));
      }
      if (req.url.startsWith('/_stats')) {
        res.writeHead(200, { 'content-type': 'application/json' });
        return res.end(JSON.stringify(stats));
      }
      await relay(req, res, body);
    } catch (e) {
      if (!res.headersSent) {
        res.writeHead(502, { 'content-type': 'text/plain' });
        res.end(String(e.message));
      }
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const actual = server.address().port;
  return {
    url: `http://127.0.0.1:${actual}/`,
    port: actual,
    setFault,
    stats: () => structuredClone(stats),
    close: () =>
      new Promise((r) => {
        setFault({ mode: 'pass' });
        server.closeAllConnections?.();
        server.close(() => r());
      }),
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [target, port] = process.argv.slice(2);
  if (!target) {
    console.error('usage: fault_proxy.mjs <target-url> [port]');
    process.exit(2);
  }
  const proxy = await startFaultProxy(target, Number(port ?? 0));
  process.stdout.write(`listening ${proxy.port}\n`);
  // Ends with its parent: stdin closing is the signal.
  process.stdin.resume();
  process.stdin.on('end', () => proxy.close().then(() => process.exit(0)));
}
