// The program's texts that reach the log or a message box are Chinese: Latin words appear only as
// the described texts have them (Token, gas, rpc, hash, chain and venue names, units) and English
// never follows a label. Looked for in the sources: every literal that holds Chinese, and every
// literal handed to the log, a message box or an error that those print.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';

const root = process.env.DRAVOLK_ROOT ?? new URL('../..', import.meta.url).pathname;
// Layers whose texts reach the user; the command-line companion writes to a terminal in English.
const dirs = ['src/app', 'src/chain', 'src/features', 'src/net', 'src/ui'];

// Latin words of the described texts: names, units and the few words they keep in English.
const allowed = new Set([
  'Token', 'token', 'TOKEN', 'gas', 'Gas', 'limit', 'rpc', 'RPC', 'hash', 'Hash', 'ID', 'gwei', 'nonce',
  'BNB', 'ETH', 'USDT', 'UTF', 'SOL', 'WEBP', 'PNG', 'GIF', 'JPG', 'JPEG', 'M', 'v', 'V', 'FourMeme', 'Four', 'Pancake',
  'Dravolk', 'dravolk', 'app', 'evm', 'conf', 'txt', 'price', 'L', 'BSC', 'Http', 'https', 'twitter', 'telegram',
  'a', 'f', 'A', 'F', 'createDynamicTx', 'CSV', 'csv',
]);
// Calls whose text arguments reach the log or a message box.
const sinks = /\b(logPrint|logPrintLine|logPrintf|ShowMessage|showMessage|printLine|message)\s*[({]/g;

function* sources(dir) {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* sources(path);
    else if (/\.(cpp|hpp)$/.test(name)) yield path;
  }
}

// String literals with their offsets; comments are skipped.
function literals(text) {
  const out = [];
  for (let i = 0; i < text.length; ) {
    if (text.startsWith('//', i)) i = text.indexOf('\n', i) < 0 ? text.length : text.indexOf('\n', i);
    else if (text.startsWith('/*', i)) i = text.indexOf('*/', i) + 2;
    else if (text.startsWith('R"(', i)) {
      const end = text.indexOf(')"', i);
      out.push({ at: i, value: text.slice(i + 3, end) });
      i = end + 2;
    } else if (text[i] === "'") {
      i += text[i + 1] === '\\' ? 4 : 3;
    } else if (text[i] === '"') {
      let j = i + 1;
      while (j < text.length && text[j] !== '"') j += text[j] === '\\' ? 2 : 1;
      out.push({ at: i, value: text.slice(i + 1, j) });
      i = j + 1;
    } else i++;
  }
  return out;
}

// Spans of the argument lists of sink calls.
function sinkSpans(text) {
  const spans = [];
  for (const m of text.matchAll(sinks)) {
    const open = m.index + m[0].length - 1;
    const close = text[open] === '(' ? ')' : '}';
    let depth = 0;
    for (let j = open; j < text.length; j++) {
      if (text[j] === '"') { j++; while (j < text.length && text[j] !== '"') j += text[j] === '\\' ? 2 : 1; continue; }
      if (text[j] === text[open]) depth++;
      else if (text[j] === close && --depth === 0) { spans.push([open, j]); break; }
    }
  }
  return spans;
}

const cjk = /[\u4e00-\u9fff\uff01-\uff5e]/;
const words = (s) => s.replace(/<[^>]*>|&[a-z]+;/g, ' ').replace(/\\./g, ' ').replace(/%[-0-9.]*[sdvfx%]/g, ' ').match(/[A-Za-z]+[：:]?/g) ?? [];

function findings(path) {
  const text = readFileSync(path, 'utf8');
  const spans = sinkSpans(text);
  const inSink = (at) => spans.some(([a, b]) => a < at && at < b);
  const bad = [];
  for (const { at, value } of literals(text)) {
    if (value.startsWith('#') || /^[a-z_]+(\.[a-z_]+)*$/.test(value) && !inSink(at)) continue;
    if (!cjk.test(value) && !inSink(at)) continue;
    if (!cjk.test(value) && /^[\s%\d.,:：()\-/+*x]*$/.test(value)) continue;
    const foreign = words(value).filter((w) => !allowed.has(w) && !allowed.has(w.replace(/[：:]$/, '')));
    if (foreign.length) {
      const line = text.slice(0, at).split('\n').length;
      bad.push(`${relative(root, path)}:${line}: "${value}"`);
    }
  }
  return bad;
}

test('texts that reach the log or a message box have no English', () => {
  const bad = [];
  for (const dir of dirs) for (const path of sources(join(root, dir))) bad.push(...findings(path));
  assert.deepEqual(bad, []);
});
