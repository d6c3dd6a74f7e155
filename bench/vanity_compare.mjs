// Vanity search rates of dravolk-cli and cast (Foundry) on the same pattern in one run, on one
// core and on all cores, and the 创建钱包 page's rate with its default 50 workers.
//   node bench/vanity_compare.mjs [build dir]      (default build)
// Env: VANITY_PREFIX (default "dead"), VANITY_CAST_RUNS (default 8), VANITY_WALLETS (default 300).
//
// Neither tool is timed per candidate from outside: cast does not count its candidates. Both are
// rated the same way: a pattern of d hex digits (any case) is met once per 16^d candidates on
// average, so wallets found × 16^d / time estimates the rate (within about 1/sqrt(wallets)).
// dravolk-cli also prints the candidates it counted. Times are wall clock and CPU time (user +
// system, from /usr/bin/time): on a machine shared with other work the CPU rate is the steadier.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";

const build = process.argv[2] ?? "build";
const cli = join(build, "src/dravolk-cli");
const pageBench = join(build, "bench/new_wallet/new_wallet_bench");
const nativeCast = "node_modules/@foundry-rs/cast-linux-amd64/bin/cast";
const cast = existsSync(nativeCast) ? nativeCast : "node_modules/.bin/cast";
const prefix = process.env.VANITY_PREFIX ?? "dead";
const castRuns = Number(process.env.VANITY_CAST_RUNS ?? 8);
const wallets = Number(process.env.VANITY_WALLETS ?? 300);
const perWallet = 16 ** prefix.length;
const cores = cpus().length;

// Runs a command under /usr/bin/time: its output, wall and CPU seconds.
function timed(cmd, args) {
  const r = spawnSync("/usr/bin/time", ["-f", "TIME %e %U %S", cmd, ...args], { encoding: "utf8", maxBuffer: 1 << 26 });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(" ")} failed: ${r.stderr}`);
  const [wall, user, sys] = r.stderr.match(/TIME (\S+) (\S+) (\S+)/).slice(1).map(Number);
  return { out: r.stdout, err: r.stderr, wall, cpu: user + sys };
}

function ours(threads) {
  const r = timed(cli, ["wallet", "vanity", "--prefix", prefix, "-n", String(wallets), "--threads", String(threads), "--stats"]);
  const lines = r.out.trim().split("\n");
  for (const line of lines) {
    const address = line.split("----")[0];
    if (!address.slice(2).toLowerCase().startsWith(prefix.toLowerCase())) throw new Error(`wrong address ${address}`);
  }
  if (lines.length !== wallets) throw new Error(`${lines.length} wallets, ${wallets} wanted`);
  const counted = Number(r.err.match(/candidates (\d+)/)[1]);
  return { found: wallets, wall: r.wall, cpu: r.cpu, counted };
}

function theirs(threads) {
  let wall = 0, cpu = 0;
  for (let i = 0; i < castRuns; i++) {
    const r = timed(cast, ["wallet", "vanity", "--starts-with", prefix, "--threads", String(threads)]);
    if (!/Address: 0x/i.test(r.out)) throw new Error(`cast printed no address: ${r.out}`);
    wall += r.wall;
    cpu += r.cpu;
  }
  return { found: castRuns, wall, cpu };
}

const fmt = (n) => (n >= 1e6 ? (n / 1e6).toFixed(2) + " M" : (n / 1e3).toFixed(1) + " k");

console.log(`pattern: prefix "${prefix}", any case (${perWallet} candidates per wallet on average); ${cores} cores, load ${loadavg()[0].toFixed(2)}`);
console.log(`keccak unit of dravolk-cli: see its --stats; cast ${spawnSync(cast, ["--version"], { encoding: "utf8" }).stdout.split("\n")[0]}`);
for (const threads of [...new Set([1, cores])]) {
  const d = ours(threads);
  const c = theirs(threads);
  const rate = (x) => ({ wall: (x.found * perWallet) / x.wall, cpu: (x.found * perWallet) / x.cpu });
  const dr = rate(d), cr = rate(c);
  console.log(`\n${threads} thread(s):`);
  console.log(`  dravolk-cli ${d.found} wallets: ${fmt(dr.wall)}/s wall, ${fmt(dr.cpu)}/s per CPU-second ` +
              `(counted ${fmt(d.counted / d.wall)}/s wall, ${fmt(d.counted / d.cpu)}/s per CPU-second)`);
  console.log(`  cast        ${c.found} wallets: ${fmt(cr.wall)}/s wall, ${fmt(cr.cpu)}/s per CPU-second`);
  console.log(`  ratio dravolk-cli / cast: ${(dr.wall / cr.wall).toFixed(1)}x wall, ${(dr.cpu / cr.cpu).toFixed(1)}x per CPU-second`);
  if (threads === 1) console.log(`  per core: dravolk-cli ${fmt(d.counted / d.cpu)}/s counted (target 1.5 M/s)`);
}

if (existsSync(pageBench)) {
  console.log("\n创建钱包 page (offscreen window), a pattern never found, 5 s each:");
  const r = spawnSync(pageBench, ["5", "50", String(cores)], { encoding: "utf8" });
  process.stdout.write(r.stdout.split("\n").filter((l) => l.startsWith("page")).map((l) => "  " + l).join("\n") + "\n");
}
