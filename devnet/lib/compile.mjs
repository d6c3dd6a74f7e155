// Compiles contracts/**/*.sol with the solc-js package from node_modules (its bundled soljson, no
// download) and caches the artefacts in devnet/out/, keyed by a hash of the sources and the settings.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, renameSync, writeFileSync, existsSync, rmSync } from 'node:fs';
import { join, relative, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = join(here, '..', '..');
export const contractsDir = join(repoRoot, 'contracts');
export const outDir = join(repoRoot, 'devnet', 'out');

const OUTPUTS = ['abi', 'evm.bytecode.object', 'evm.deployedBytecode.object'];

// Cps (Cps.sol and its parts in cps/) goes through the IR pipeline, which keeps it small; the local
// chain's contracts use the (much faster) legacy pipeline. The parts compile into Cps and CpsReader only.
export const SOLC_RUNS = [
  { files: ['Cps.sol', 'cps/CpsReader.sol'], owns: 'cps/', settings: { evmVersion: 'cancun', optimizer: { enabled: true, runs: 200 }, viaIR: true } },
  { files: '*', settings: { evmVersion: 'cancun', optimizer: { enabled: true, runs: 200 } } },
];

function listSources(dir) {
  const files = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, entry.name);
    if (entry.isDirectory()) files.push(...listSources(p));
    else if (entry.name.endsWith('.sol')) files.push(p);
  }
  return files.sort();
}

function loadSolc() {
  const require = createRequire(join(repoRoot, 'package.json'));
  return require('solc');
}

/** Returns { hash, contracts: { Name: { abi, bytecode, deployedBytecode, source } } }. */
export function compile({ log = () => {} } = {}) {
  const sources = {};
  for (const file of listSources(contractsDir)) {
    sources[relative(contractsDir, file).split('\\').join('/')] = { content: readFileSync(file, 'utf8') };
  }
  const solcPkg = JSON.parse(readFileSync(join(repoRoot, 'node_modules', 'solc', 'package.json'), 'utf8'));
  const hash = createHash('sha256')
    .update(JSON.stringify({ solc: solcPkg.version, runs: SOLC_RUNS, sources }))
    .digest('hex')
    .slice(0, 16);
  const cacheFile = join(outDir, `artifacts-${hash}.json`);
  if (existsSync(cacheFile)) {
    return JSON.parse(readFileSync(cacheFile, 'utf8'));
  }
  log(`compiling ${Object.keys(sources).length} sources with solc ${solcPkg.version}`);
  const solc = loadSolc();
  const contracts = {};
  const irRuns = SOLC_RUNS.filter((r) => r.files !== '*');
  const irFiles = irRuns.flatMap((r) => r.files);
  const owned = (f) => irFiles.includes(f) || irRuns.some((r) => r.owns && f.startsWith(r.owns));
  for (const run of SOLC_RUNS) {
    const selected = run.files === '*' ? Object.keys(sources).filter((f) => !owned(f)) : run.files;
    const outputSelection = Object.fromEntries(selected.map((f) => [f, { '*': OUTPUTS }]));
    const input = { language: 'Solidity', sources, settings: { ...run.settings, outputSelection } };
    const output = JSON.parse(solc.compile(JSON.stringify(input)));
    const errors = (output.errors || []).filter((e) => e.severity === 'error');
    if (errors.length) {
      throw new Error('solc failed:\n' + errors.map((e) => e.formattedMessage).join('\n'));
    }
    for (const w of (output.errors || []).filter((e) => e.severity !== 'error')) log(w.formattedMessage.trim());
    for (const source of selected) {
      for (const [name, c] of Object.entries(output.contracts[source] || {})) {
        if (contracts[name]) throw new Error(`two contracts named ${name}`);
        contracts[name] = {
          source,
          abi: c.abi,
          bytecode: '0x' + c.evm.bytecode.object,
          deployedBytecode: '0x' + c.evm.deployedBytecode.object,
        };
      }
    }
  }
  // Cps answers the reader's queries itself (its fallback runs the reader's code): its interface is both.
  const queries = contracts.CpsReader.abi.filter((e) => e.type === 'function');
  contracts.Cps.abi = [...contracts.Cps.abi, ...queries];
  const result = { hash, solc: solcPkg.version, contracts };
  mkdirSync(outDir, { recursive: true });
  const tmp = cacheFile + '.tmp' + process.pid;
  writeFileSync(tmp, JSON.stringify(result));
  renameSync(tmp, cacheFile);
  for (const old of readdirSync(outDir)) {
    if (/^artifacts-[0-9a-f]+\.json$/.test(old) && join(outDir, old) !== cacheFile) rmSync(join(outDir, old), { force: true });
  }
  return result;
}
