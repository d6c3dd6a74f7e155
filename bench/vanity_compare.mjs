// Vanity search rates of dravolk-cli (each walk path the processor runs) and cast (Foundry) on the
// same pattern in one run, on one core and on all cores, and the 创建钱包 page's rate.
//   node bench/vanity_compare.mjs [build dir]      (default build)
// Env: VANITY_PREFIX (default "dead"), VANITY_CAST_RUNS (default 8), VANITY_WALLETS (default 1000).
//
// cast does not count its candidates, so both tools are rated the same way: a pattern of d hex
// digits (any case) is met once per 16^d candidates on average, so wallets found × 16^d / time
// estimates the rate (within about 1/sqrt(wallets)). dravolk-cli also prints the candidates it
// counted, which is exact. Times are wall clock and CPU time (user + system, from /usr/bin/time):
// on a machine shared with other work the CPU rate is the steadier, and the load is printed.
// Every key that dravolk-cli prints is checked in ethers: its address, derived from the key alone,
// must be the printed one and meet the pattern.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { Wallet } from "ethers";

const build = process.argv[2] ?? "build";
const cli = join(build, "src/dravolk-cli");
const pageBench = join(build, "bench/new_wallet/new_wallet_bench");
const nativeCast = "node_modules/@foundry-rs/cast-linux-amd64/bin/cast";
const cast = existsSync(nativeCast) ? nativeCast : "node_modules/.bin/cast";
const prefix = process.env.VANITY_PREFIX ?? "dead";
const castRuns = Number(process.env.VANITY_CAST_RUNS ?? 8);
const wallets = Number(process.env.VANITY_WALLETS ?? 1000);
const perWallet = 16 ** prefix.length;
const cores = cpus().length;
const paths = ["portable", "avx2", "avx512ifma"];

// Runs a command under /usr/bin/time: its output, wall and CPU seconds.
function timed(cmd, args) {
  const r = spawnSync("/usr/bin/time", ["-f", "TIME %e %U %S", cmd, ...args], { encoding: "utf8", maxBuffer: 1 << 26 });
  const m = r.stderr.match(/TIME (\S+) (\S+) (\S+)/);
  if (r.status !== 0 || !m) return { failed: r.stderr };
  const [wall, user, sys] = m.slice(1).map(Number);
  return { out: r.stdout, err: r.stderr, wall, cpu: user + sys };
}

// The independent check of every wallet printed: ethers derives the address from the key.
function checkWallets(out, path) {
  const lines = out.trim().split("\n");
  if (lines.length !== wallets) throw new Error(`${path}: ${lines.length} wallets, ${wallets} wanted`);
  for (const line of lines) {
    const [address, key] = line.split("----");
    if (new Wallet("0x" + key).address !== address) throw new Error(`${path}: the key does not give ${address}`);
    if (!address.slice(2).toLowerCase().startsWith(prefix.toLowerCase())) throw new Error(`${path}: wrong address ${address}`);
  }
  return lines.length;
}

function ours(path, threads) {
  const r = timed(cli, ["wallet", "vanity", "--prefix", prefix, "-n", String(wallets), "--threads", String(threads),
                        "--path", path, "--stats"]);
  if (r.failed) {
    if (/cannot run the path/.test(r.failed)) return null;
    throw new Error(`dravolk-cli --path ${path} failed: ${r.failed}`);
  }
  const checked = checkWallets(r.out, path);
  const counted = Number(r.err.match(/candidates (\d+)/)[1]);
  return { found: wallets, checked, wall: r.wall, cpu: r.cpu, counted };
}

function theirs(threads) {
  let wall = 0, cpu = 0;
  for (let i = 0; i < castRuns; i++) {
    const r = timed(cast, ["wallet", "vanity", "--starts-with", prefix, "--threads", String(threads)]);
    if (r.failed || !/Address: 0x/i.test(r.out)) throw new Error(`cast printed no address: ${r.failed ?? r.out}`);
    wall += r.wall;
    cpu += r.cpu;
  }
  return { found: castRuns, wall, cpu };
}

const fmt = (n) => (n >= 1e6 ? (n / 1e6).toFixed(2) + " M" : (n / 1e3).toFixed(1) + " k");
const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");

console.log(`pattern: prefix "${prefix}", any case (${perWallet} candidates per wallet on average); ${cores} cores`);
console.log(`load average at the start: ${load()}`);
console.log(`cast ${spawnSync(cast, ["--version"], { encoding: "utf8" }).stdout.split("\n")[0]}`);
const results = {};  // path → threads → figures
for (const threads of [...new Set([1, cores])]) {
  console.log(`\n${threads} thread(s):`);
  for (const path of paths) {
    const d = ours(path, threads);
    if (!d) {
      console.log(`  ${path.padEnd(11)} skipped: this processor lacks it`);
      continue;
    }
    (results[path] ??= {})[threads] = d;
    console.log(`  ${path.padEnd(11)} ${d.found} wallets (${d.checked} checked in ethers): counted ${fmt(d.counted / d.wall)}/s wall, ` +
                `${fmt(d.counted / d.cpu)}/s per CPU-second; from wallets found ${fmt((d.found * perWallet) / d.cpu)}/s per CPU-second`);
  }
  const c = theirs(threads);
  const castCpu = (c.found * perWallet) / c.cpu;
  console.log(`  cast        ${c.found} wallets: ${fmt((c.found * perWallet) / c.wall)}/s wall, ${fmt(castCpu)}/s per CPU-second`);
  for (const path of Object.keys(results))
    if (results[path][threads])
      console.log(`  ratio ${path} / cast: ${((results[path][threads].counted / results[path][threads].cpu) / castCpu).toFixed(0)}x per CPU-second`);
  console.log(`  load average now: ${load()}`);
}

console.log("\nsummary:");
const perCore = (path) => results[path]?.[1] && results[path][1].counted / results[path][1].cpu;
const portable = perCore("portable");
for (const path of Object.keys(results)) {
  const one = results[path][1], all = results[path][cores];
  let line = `  ${path.padEnd(11)} one core ${fmt(perCore(path))}/s`;
  if (path !== "portable" && portable) line += ` (${(perCore(path) / portable).toFixed(2)}x portable; target ${fmt(Math.max(10e6, 2 * portable))}/s)`;
  if (all && cores > 1) {
    // Scaling: the rate of all cores against cores × one core, by wall clock (what a user sees) and
    // per CPU-second (what the code does when the cores are its own).
    const wall = all.counted / all.wall / (cores * (one.counted / one.wall));
    const cpu = all.counted / all.cpu / (one.counted / one.cpu);
    line += `; ${cores} cores ${fmt(all.counted / all.wall)}/s wall = ${(100 * wall).toFixed(0)} % of linear, ` +
            `${(100 * cpu).toFixed(0)} % per CPU-second (CPU use ${(all.cpu / all.wall).toFixed(2)} cores)`;
  }
  console.log(line);
}

if (existsSync(pageBench)) {
  console.log("\n创建钱包 page (offscreen window), a pattern never found, 5 s each:");
  const r = spawnSync(pageBench, ["5", "50", String(cores)], { encoding: "utf8" });
  process.stdout.write(r.stdout.split("\n").filter((l) => l.startsWith("page")).map((l) => "  " + l).join("\n") + "\n");
}
console.log(`\nload average at the end: ${load()}`);
