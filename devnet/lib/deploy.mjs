// Deploys the local chain's contracts and seeds pools, curves and wallets. Everything is deterministic:
// on a fresh node, the same deployer key and the same order give the same addresses every time.
import { ContractFactory, Contract, JsonRpcProvider, Network, Wallet, getAddress, parseEther, parseUnits, toBeHex, MaxUint256, ZeroAddress } from 'ethers';
import { demoWallet, demoWallets } from './keys.mjs';
import { encodeCreateArgs, signCreateArgs, predictToken, saltOf } from './launchpad.mjs';

/** Addresses that the program knows from BNB Smart Chain; the local chain puts its stand-ins there. */
export const FIXED = {
  weth: getAddress('0xbb4cdb9cbd36b01bd1cbaebf2de08d9173bc095c'),
  l1FeeOracle: getAddress('0x420000000000000000000000000000000000000f'),
  tokenManager: getAddress('0x5c952063c7fc8610ffdb798152d69f0b9550762b'),
  tokenManagerHelper: getAddress('0xf251f83e40a78868fcfa3fa4599dad6494e46034'),
  tokenDeployer: getAddress('0x757eba15a64468e6535532fcf093cef90e226f85'),
};

export const DEAD = getAddress('0x000000000000000000000000000000000000dead');

const E18 = 10n ** 18n;

/** Polls for the receipt (the node mines at once while the devnet is being set up). */
export async function receiptOf(provider, hash, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const r = await provider.getTransactionReceipt(hash);
    if (r) return r;
    if (Date.now() > deadline) throw new Error(`no receipt for ${hash}`);
    await new Promise((res) => setTimeout(res, 20));
  }
}

export function makeProvider(url, chainId) {
  return new JsonRpcProvider(url, undefined, {
    staticNetwork: Network.from(Number(chainId)),
    batchMaxCount: 1,
    pollingInterval: 25,
    cacheTimeout: -1,
  });
}

/**
 * Deploys and seeds. `artifacts` is compile()'s result. Returns the description of everything made
 * (the content of devnet.json without the file and process fields).
 */
export async function deployDevnet({ url, chainId, artifacts, log = () => {} }) {
  const provider = makeProvider(url, chainId);
  const send = (m, p) => provider.send(m, p);
  const C = artifacts.contracts;

  const deployerW = demoWallet('deployer');
  const mainW = demoWallet('main');
  const feeW = demoWallet('fee-receiver');
  const signerW = demoWallet('launchpad-signer');
  const launchFeesW = demoWallet('launchpad-fees');
  const wallets = demoWallets();

  await send('anvil_setBalance', [deployerW.address, toBeHex(10n ** 6n * E18)]);
  await send('anvil_setBalance', [mainW.address, toBeHex(10000n * E18)]);
  for (const w of wallets) await send('anvil_setBalance', [w.address, toBeHex(1000n * E18)]);

  const deployer = new Wallet(deployerW.key, provider);
  let nonce = await provider.getTransactionCount(deployer.address, 'pending');
  if (nonce !== 0) throw new Error('the node is not fresh: the deployer has sent transactions before');
  const txOpts = () => ({ nonce: nonce++, gasLimit: 15_000_000n });

  async function deploy(name, ...args) {
    const factory = new ContractFactory(C[name].abi, C[name].bytecode, deployer);
    const c = await factory.deploy(...args, txOpts());
    const receipt = await receiptOf(provider, c.deploymentTransaction().hash);
    if (receipt.status !== 1) throw new Error(`deploying ${name} failed`);
    return c;
  }
  // deploys normally, then copies the runtime code (immutables filled in) to a fixed address
  async function place(name, at, ...args) {
    const c = await deploy(name, ...args);
    await send('anvil_setCode', [at, await provider.getCode(await c.getAddress())]);
    return new Contract(at, C[name].abi, deployer);
  }
  async function tx(promise) {
    const t = await promise;
    const r = await receiptOf(provider, t.hash);
    if (r.status !== 1) {
      let reason = '';
      try {
        await provider.call({ from: t.from, to: t.to, data: t.data, value: t.value, blockTag: r.blockNumber - 1 });
      } catch (e) {
        reason = e.shortMessage || e.message;
      }
      throw new Error(`transaction ${t.hash} failed: ${reason}`);
    }
    return r;
  }
  const at = (name, addr, runner = deployer) => new Contract(addr, C[name].abi, runner);

  log('deploying contracts');
  const weth = await place('WETH9', FIXED.weth);
  await place('L1FeeOracle', FIXED.l1FeeOracle, 1_000_000_000n, 1n, 1368, 810949);

  const tokenSpecs = [
    { key: 'USDT', name: 'Tether USD', symbol: 'USDT', decimals: 18 },
    { key: 'ALPHA', name: 'Dravolk Alpha', symbol: 'ALPHA', decimals: 18 },
    { key: 'BRAVO', name: 'Dravolk Bravo', symbol: 'BRAVO', decimals: 18 },
    { key: 'CHARLIE', name: 'Dravolk Charlie', symbol: 'CHARLIE', decimals: 18 },
    { key: 'DELTA', name: 'Dravolk Delta', symbol: 'DELTA', decimals: 18 },
    { key: 'ECHO', name: 'Dravolk Echo', symbol: 'ECHO', decimals: 9 },
  ];
  const tokens = {};
  for (const s of tokenSpecs) {
    const c = await deploy('TestToken', s.name, s.symbol, s.decimals);
    tokens[s.key] = { contract: c, address: await c.getAddress(), name: s.name, symbol: s.symbol, decimals: s.decimals };
  }

  const v2Factory = await deploy('V2Factory');
  const v2Router = await deploy('V2Router', await v2Factory.getAddress(), FIXED.weth);
  const v3Factory = await deploy('V3Factory');
  await place('TokenDeployer', FIXED.tokenDeployer, FIXED.tokenManager);
  const manager = await place('TokenManager', FIXED.tokenManager, FIXED.tokenDeployer, signerW.address, launchFeesW.address, await v2Router.getAddress(), 0n);
  const helper = await place('TokenManagerHelper', FIXED.tokenManagerHelper, FIXED.tokenManager);
  const cps = await deploy('Cps', FIXED.weth);
  const cpsAddress = await cps.getAddress();
  const routerAddress = await v2Router.getAddress();
  const v3FactoryAddress = await v3Factory.getAddress();

  log('funding wallets');
  const holders = [mainW.address, ...wallets.map((w) => w.address)];
  for (const t of Object.values(tokens)) {
    const unit = 10n ** BigInt(t.decimals);
    await tx(t.contract.mint(deployer.address, 100_000_000n * unit, txOpts()));
    await tx(t.contract.mintBatch(holders, (t.symbol === 'USDT' ? 100_000n : 10_000n) * unit, txOpts()));
    await tx(t.contract.approve(routerAddress, MaxUint256, txOpts()));
  }
  await tx(weth.deposit({ value: 10_000n * E18, ...txOpts() }));

  log('seeding V2 pairs');
  const deadline = 2n ** 40n;
  const T = (k, whole) => whole * 10n ** BigInt(tokens[k].decimals);
  await tx(v2Router.addLiquidityETH(tokens.ALPHA.address, T('ALPHA', 1_000_000n), 0, 0, deployer.address, deadline, { value: 100n * E18, ...txOpts() }));
  await tx(v2Router.addLiquidity(tokens.BRAVO.address, tokens.USDT.address, T('BRAVO', 1_000_000n), T('USDT', 50_000n), 0, 0, deployer.address, deadline, txOpts()));
  await tx(v2Router.addLiquidityETH(tokens.ECHO.address, T('ECHO', 1_000_000n), 0, 0, deployer.address, deadline, { value: 50n * E18, ...txOpts() }));
  const pairOf = async (a, b) => v2Factory.getPair(a, b);

  log('seeding V3 pools');
  async function v3Pool(tokenKey, baseAddress, fee, tokenAmount, baseAmount) {
    const tokenAddress = tokens[tokenKey].address;
    await tx(v3Factory.createPool(tokenAddress, baseAddress, fee, txOpts()));
    const poolAddress = await v3Factory.getPool(tokenAddress, baseAddress, fee);
    const pool = at('V3Pool', poolAddress);
    const base = baseAddress === FIXED.weth ? weth : tokens.USDT.contract;
    await tx(tokens[tokenKey].contract.approve(poolAddress, MaxUint256, txOpts()));
    await tx(base.approve(poolAddress, MaxUint256, txOpts()));
    const tokenIs0 = BigInt(tokenAddress) < BigInt(baseAddress);
    const [a0, a1] = tokenIs0 ? [tokenAmount, baseAmount] : [baseAmount, tokenAmount];
    await tx(pool.addLiquidity(a0, a1, txOpts()));
    return poolAddress;
  }
  const charliePool = await v3Pool('CHARLIE', FIXED.weth, 2500, T('CHARLIE', 2_000_000n), 200n * E18);
  const charlieSmallPool = await v3Pool('CHARLIE', FIXED.weth, 500, T('CHARLIE', 10_000n), 1n * E18);
  const deltaPool = await v3Pool('DELTA', tokens.USDT.address, 2500, T('DELTA', 1_000_000n), T('USDT', 100_000n));

  log('creating launchpad curves');
  const tokenCodeHash = await at('TokenDeployer', FIXED.tokenDeployer).tokenCodeHash();
  async function createCurve(tokenId, name, symbol, quote, raisedWhole, b0Whole, preBuy) {
    const qUnit = E18;
    const args = {
      tokenId,
      salt: '0x' + BigInt(tokenId).toString(16).padStart(64, '0'),
      name,
      symbol,
      totalSupply: 1_000_000_000n * E18,
      saleAmount: 800_000_000n * E18,
      raisedAmount: raisedWhole * qUnit,
      b0Amount: b0Whole * qUnit,
      quote,
      launchTime: 0n,
      tradingFeeRate: 100n,
      minTradingFee: 0n,
      creator: deployer.address,
    };
    const code = encodeCreateArgs(args);
    const signature = signCreateArgs(signerW.key, chainId, FIXED.tokenManager, code);
    const predicted = predictToken(FIXED.tokenDeployer, tokenCodeHash, code);
    await tx(manager.createToken(code, signature, { value: preBuy, ...txOpts() }));
    const mt = at('MemeToken', predicted);
    if ((await mt.symbol()) !== symbol) throw new Error(`launchpad token ${symbol} is not at ${predicted}`);
    return { address: predicted, contract: mt, name, symbol, decimals: 18, quote, salt: saltOf(code) };
  }
  const foxtrot = await createCurve(1, 'Dravolk Foxtrot', 'FOXT', ZeroAddress, 24n, 8n, 2n * E18);
  const golf = await createCurve(2, 'Dravolk Golf', 'GOLF', tokens.USDT.address, 24_000n, 8_000n, 0n);
  await tx(tokens.USDT.contract.approve(FIXED.tokenManager, MaxUint256, txOpts()));
  await tx(manager.buyTokenAMAP(golf.address, deployer.address, T('USDT', 2_000n), 0, txOpts()));
  // every demo wallet and the main wallet get some curve tokens, in one multi-transfer each
  for (const t of [foxtrot, golf]) {
    const each = 1_000_000n * E18;
    await tx(t.contract.approve(cpsAddress, MaxUint256, txOpts()));
    const accounts = holders.map((a) => ({ account: a, amount: each }));
    await tx(cps.transferToken(t.address, each * BigInt(accounts.length), accounts, txOpts()));
  }

  const tokenRecord = (t) => ({ address: t.address, name: t.name, symbol: t.symbol, decimals: t.decimals });
  return {
    chainId: Number(chainId),
    deployer: { address: deployerW.address, key: deployerW.key },
    main: { address: mainW.address, key: mainW.key },
    feeReceiver: { address: feeW.address, key: feeW.key },
    wallets: wallets.map((w) => ({ address: w.address, key: w.key })),
    contracts: {
      cps: cpsAddress,
      weth: FIXED.weth,
      l1FeeOracle: FIXED.l1FeeOracle,
      v2Factory: await v2Factory.getAddress(),
      v2Router: routerAddress,
      v3Factory: v3FactoryAddress,
      tokenManager: FIXED.tokenManager,
      tokenManagerHelper: FIXED.tokenManagerHelper,
      tokenDeployer: FIXED.tokenDeployer,
    },
    tokens: {
      WBNB: { address: FIXED.weth, name: 'Wrapped BNB', symbol: 'WBNB', decimals: 18 },
      ...Object.fromEntries(Object.entries(tokens).map(([k, t]) => [k, tokenRecord(t)])),
      FOXT: tokenRecord(foxtrot),
      GOLF: tokenRecord(golf),
    },
    pools: {
      v2Native: { kind: 'v2', token: tokens.ALPHA.address, base: FIXED.weth, pair: await pairOf(tokens.ALPHA.address, FIXED.weth), router: routerAddress },
      v2Token: { kind: 'v2', token: tokens.BRAVO.address, base: tokens.USDT.address, pair: await pairOf(tokens.BRAVO.address, tokens.USDT.address), router: routerAddress },
      v2Native9: { kind: 'v2', token: tokens.ECHO.address, base: FIXED.weth, pair: await pairOf(tokens.ECHO.address, FIXED.weth), router: routerAddress },
      v3Native: { kind: 'v3', token: tokens.CHARLIE.address, base: FIXED.weth, pool: charliePool, fee: 2500, factory: v3FactoryAddress, smallPool: charlieSmallPool, smallFee: 500 },
      v3Token: { kind: 'v3', token: tokens.DELTA.address, base: tokens.USDT.address, pool: deltaPool, fee: 2500, factory: v3FactoryAddress },
      curveNative: { kind: 'curve', token: foxtrot.address, base: FIXED.weth, quote: ZeroAddress, helper: FIXED.tokenManagerHelper, manager: FIXED.tokenManager },
      curveToken: { kind: 'curve', token: golf.address, base: tokens.USDT.address, quote: tokens.USDT.address, helper: FIXED.tokenManagerHelper, manager: FIXED.tokenManager },
    },
    launchpad: {
      manager: FIXED.tokenManager,
      helper: FIXED.tokenManagerHelper,
      tokenDeployer: FIXED.tokenDeployer,
      tokenCodeHash,
      signer: { address: signerW.address, key: signerW.key },
      feeRecipient: launchFeesW.address,
      nextTokenId: 3,
    },
  };
}
