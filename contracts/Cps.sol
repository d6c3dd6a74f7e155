// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {FullMath} from "./lib/FullMath.sol";
import {SafeTransfer} from "./lib/SafeTransfer.sol";
import {IERC20, IWETH} from "./interfaces/IERC20.sol";
import {IV2Factory, IV2Pair, IV2Router} from "./interfaces/IV2.sol";
import {IV3Factory, IV3Pool} from "./interfaces/IV3.sol";
import {IFourMemeHelper, IFourMemeManager} from "./interfaces/IFourMeme.sol";

/// @title Cps — Dravolk's trade helper contract
/// @author Dravolk
/// @notice One contract per chain through which Dravolk reads balances and pools for many wallets in a
///         single call and trades on V2-style pairs, V3-style pools and the FourMeme launchpad's bonding
///         curve, paying a service fee to a fee receiver. Deploy it with the chain's wrapped native coin
///         (WETH, WBNB, ...) as the constructor argument; the deployer becomes the owner.
///
/// Conventions shared by all functions:
///  - Every transaction either does all it says (swap, fee payment, transfers, refunds) or reverts.
///  - Native coin: a base token equal to WETH (or the zero address) together with a native value means a
///    native-coin trade; Cps wraps and unwraps through WETH. Sells whose output is WETH pay the native coin.
///    Events name the native coin as the zero address.
///  - Tokens are taken from the caller with transferFrom: it must have approved this contract beforehand.
///    The amount actually received counts (fee-on-transfer tokens work).
///  - Batch sells (swapTokenForEths, sellBatchV3, fourMemeBatchSell) also take the tokens of the listed
///    accounts, but only of an account that is the caller or that shares the caller's batch group. An
///    account joins a group with authorizeBatch, which needs the group key's signature naming that
///    account: the account consents by sending it, the group key by signing it. Nobody joins a group on
///    his own word, and the owner has no part in it.
///  - Venues are the caller's choice, so a venue can only ever get what the caller (or his group) puts in:
///    allowances given to a venue are cleared after its call, and a V3 swap callback pays only the pool
///    this contract found through the caller's factory, only in the input token of that swap, only once
///    and at most the input.
///  - Service fee, stable form (CPSStableFeeInfo): exactly `amount` is paid to `receiver`, in the currency
///    the buyer pays with: out of msg.value for native-coin buys, out of the pulled base token otherwise.
///  - Service fee, active form (CPSActiveFeeInfo): q = traded amount · bps / 10000 (rounded down); the fee
///    is maxFee when q > maxFee, else minFee when q < minFee, else q (so maxFee wins when minFee > maxFee).
///    isBuy = true takes the fee from the input, computed on the input amount; isBuy = false takes it from
///    the output, computed on what the pool delivered. A negative bps reverts. A fee of 0 pays nothing; a
///    non-zero fee to the zero address reverts.
///  - Where a fee is taken from the input: a native-coin input pays the fee on top of the traded amount
///    (msg.value must cover amount + fee, the surplus is refunded); a token input pays it out of the given
///    amount (the wallet spends exactly that amount, amount − fee is traded). swapEthForToken, which has no
///    amount argument, trades msg.value − fee.
///  - Batch sells split the pool's output among the accounts in proportion to what each one sold (the last
///    account gets the rounding remainder); an active fee is computed per account on its share.
///  - Slippage limits: V2 trades bound what the pool delivers (minOutAmount, before a fee taken from the
///    output); V3 trades bound the pool's price move (see calculateSqrtPriceLimit); launchpad trades bound
///    how far the curve moved since the caller read it (see fourMemeBuy).
///  - Venues: V2 through a Uniswap-V2-style router (factory(), getAmountOut, the fee-on-transfer swap
///    functions); V3 through a Uniswap-V3-style factory and pools (uniswapV3SwapCallback or
///    pancakeV3SwapCallback, one pool per path); the launchpad through its helper (getTokenInfo) and token
///    manager with the interface of interfaces/IFourMeme.sol (buyTokenAMAP for a recipient, sellToken on
///    behalf of the transaction's sender).
contract Cps {
    struct CPSStableFeeInfo {
        uint256 amount;
        address receiver;
    }

    struct CPSActiveFeeInfo {
        int64 bps;
        uint256 minFee;
        uint256 maxFee;
        address receiver;
        bool isBuy;
    }

    struct CPSSwapAccount {
        address account;
        uint256 amount;
    }

    struct CPSWalletInfo {
        uint256 ethAmount;
        uint256 tokenAmount;
        bool tokenApproved;
    }

    struct CPSWalletAmount {
        uint256 ethBalance;
        uint256 baseTokenBalance;
        uint256 tokenBalance;
        bool approveSell;
        bool approveBuy;
    }

    struct CPSTokenInfo {
        string name;
        string symbol;
        uint8 decimals;
        uint256 totalSupply;
    }

    struct CPSWalletToken {
        uint256 ethAmount;
        uint256 tokenAmount;
        string name;
        string symbol;
        uint8 decimals;
        uint256 totalSupply;
        bool approved;
    }

    struct CPSPoolInfo {
        address pool;
        address token0;
        address token1;
        uint256 fee;
        uint256 amount0;
        uint256 amount1;
        uint256 price;
        uint8 decimals0;
        uint8 decimals1;
        uint256 token0Supply;
        uint256 token1Supply;
    }

    /// @dev One pool of a V3 path.
    struct V3Leg {
        address tokenIn;
        uint24 tier;
        address tokenOut;
    }

    uint256 private constant BPS = 10000;
    uint160 private constant MIN_SQRT_RATIO = 4295128739;
    uint160 private constant MAX_SQRT_RATIO = 1461446703485210103287273052203988822378723970342;
    address private constant DEAD = 0x000000000000000000000000000000000000dEaD;

    /// @notice The owner, who alone may withdraw what the contract holds.
    address public immutable owner;
    /// @notice The chain's wrapped native coin.
    address public immutable WETH;

    /// @dev account => the batch group it joined (zero: none).
    mapping(address => address) private _batchGroup;

    address private transient _expectedPool;
    address private transient _payToken;
    uint256 private transient _payLimit;
    bool private transient _quoting;
    bool private transient _entered;

    /// @notice One trade (or one batch sell) by `account`; the zero address stands for the native coin.
    event Swap(address indexed account, address indexed tokenIn, address indexed tokenOut, uint256 amountIn, uint256 amountOut);
    /// @notice A service fee paid; currency zero is the native coin.
    event FeePaid(address indexed receiver, address indexed currency, uint256 amount);
    /// @notice `account` joined the batch group `group` (zero: it left its group).
    event BatchGroupSet(address indexed account, address indexed group);
    /// @notice A multi-transfer; token zero is the native coin.
    event MultiTransfer(address indexed sender, address indexed token, uint256 totalAmount, uint256 count);

    modifier nonReentrant() {
        require(!_entered, "Cps: reentrant call");
        _entered = true;
        _;
        _entered = false;
    }

    modifier onlyOwner() {
        require(msg.sender == owner, "Cps: only the owner");
        _;
    }

    constructor(address weth) {
        require(weth != address(0), "Cps: WETH address");
        owner = msg.sender;
        WETH = weth;
    }

    /// @notice Accepts the native coin (from WETH, the launchpad, refunds, or anyone).
    receive() external payable {}

    // =====================================================================================================
    // Batch groups
    // =====================================================================================================

    /// @notice Joins the batch group whose key is `group`: from then on every other member of that group
    ///         may sell this account's approved tokens in one batch sell with its own. `signature` is the
    ///         group key's EIP-191 signature ("\x19Ethereum Signed Message:\n32" ‖ digest) of
    ///         the digest of _batchGroupDigest(msg.sender). A zero group leaves the current group and needs no signature;
    ///         revoking the token allowance of this contract ends every use of the tokens as well.
    function authorizeBatch(address group, bytes calldata signature) external {
        if (group != address(0)) {
            require(_recover(_batchGroupDigest(msg.sender), signature) == group, "Cps: bad group signature");
        }
        _batchGroup[msg.sender] = group;
        emit BatchGroupSet(msg.sender, group);
    }

    /// @dev What a group key signs to admit `member`, bound to this contract and this chain:
    ///      keccak256(abi.encode(keccak256("Dravolk batch group"), chainid, this contract, member)).
    function _batchGroupDigest(address member) private view returns (bytes32) {
        return keccak256(abi.encode(keccak256("Dravolk batch group"), block.chainid, address(this), member));
    }

    /// @notice The batch group of each wallet, in order (zero: none).
    function queryBatchGroups(address[] calldata wallets) external view returns (address[] memory groups) {
        groups = new address[](wallets.length);
        for (uint256 i = 0; i < wallets.length; i++) {
            groups[i] = _batchGroup[wallets[i]];
        }
    }

    // =====================================================================================================
    // Queries
    // =====================================================================================================

    /// @notice Native balance of each wallet, in order.
    function queryETH(address[] calldata wallets) external view returns (uint256[] memory ethBalances) {
        ethBalances = new uint256[](wallets.length);
        for (uint256 i = 0; i < wallets.length; i++) {
            ethBalances[i] = wallets[i].balance;
        }
    }

    /// @notice Per wallet: native, base-token and token balance and the two approval flags.
    /// @dev isEth = true: the base currency is the native coin; baseTokenBalance is the native balance and
    ///      approveBuy is true (a native buy needs no approval). Otherwise approveBuy means the wallet's
    ///      allowance of baseToken to this contract is non-zero and covers its whole base-token balance.
    ///      approveSell: the same test on the token's allowance to this contract.
    ///      Addresses without code read as zero balances and no approval.
    function queryETHAndToken(address[] calldata wallets, address baseToken, address token, bool isEth)
        external
        view
        returns (CPSWalletAmount[] memory amounts)
    {
        return _walletAmounts(wallets, baseToken, token, address(this), isEth);
    }

    /// @notice As the first form, with approveSell tested against the spender `sellApprove` (the launchpad's
    ///         token manager, which pulls the tokens of a curve sell).
    function queryETHAndToken(address[] calldata wallets, address baseToken, address token, address sellApprove, bool isEth)
        external
        view
        returns (CPSWalletAmount[] memory amounts)
    {
        return _walletAmounts(wallets, baseToken, token, sellApprove, isEth);
    }

    /// @notice Name, symbol, decimals and total supply of each token, in order. Non-standard tokens
    ///         (bytes32 name and symbol) are read too; what cannot be read is empty or 0.
    function queryTokens(address[] calldata tokens) external view returns (CPSTokenInfo[] memory tokenInfos) {
        tokenInfos = new CPSTokenInfo[](tokens.length);
        for (uint256 i = 0; i < tokens.length; i++) {
            tokenInfos[i] = queryToken(tokens[i]);
        }
    }

    /// @notice Name, symbol, decimals and total supply of one token.
    function queryToken(address token) public view returns (CPSTokenInfo memory info) {
        info.name = _readString(token, IERC20.name.selector);
        info.symbol = _readString(token, IERC20.symbol.selector);
        info.decimals = _decimals(token);
        info.totalSupply = _readUint(token, abi.encodeWithSelector(IERC20.totalSupply.selector));
    }

    /// @notice One wallet's native and token balance, the token's metadata and the approval of the token to
    ///         this contract (non-zero and covering the balance).
    /// @dev isEth = true: the token stands for the native coin: tokenAmount is the native balance, approved
    ///      is true, and decimals are 18 when `token` has no code.
    function queryWalletToken(address token, address wallet, bool isEth) external view returns (CPSWalletToken memory walletToken) {
        CPSTokenInfo memory info = queryToken(token);
        walletToken.ethAmount = wallet.balance;
        walletToken.name = info.name;
        walletToken.symbol = info.symbol;
        walletToken.decimals = info.decimals;
        walletToken.totalSupply = info.totalSupply;
        if (isEth) {
            walletToken.tokenAmount = wallet.balance;
            walletToken.approved = true;
            if (token.code.length == 0) walletToken.decimals = 18;
        } else {
            walletToken.tokenAmount = _balanceOf(token, wallet);
            walletToken.approved = _approved(token, wallet, address(this), walletToken.tokenAmount);
        }
    }

    /// @notice The token's metadata, then per wallet its native and token balance and whether its allowance
    ///         of the token to this contract is non-zero and covers that balance.
    function queryWalletTokens(address[] calldata wallets, address token)
        external
        view
        returns (CPSTokenInfo memory tokenInfo, CPSWalletInfo[] memory walletInfos)
    {
        tokenInfo = queryToken(token);
        walletInfos = new CPSWalletInfo[](wallets.length);
        for (uint256 i = 0; i < wallets.length; i++) {
            CPSWalletInfo memory w = walletInfos[i];
            w.ethAmount = wallets[i].balance;
            w.tokenAmount = _balanceOf(token, wallets[i]);
            w.tokenApproved = _approved(token, wallets[i], address(this), w.tokenAmount);
        }
    }

    /// @notice Reserves of the V2 pair (baseToken, token) of the router's factory, the token's total supply,
    ///         and deadAmount: the tokens held by the burn addresses 0x…dEaD and 0x0. A zero baseToken means
    ///         WETH. Reverts when the pair does not exist.
    function queryPool(address router, address baseToken, address token)
        external
        view
        returns (uint256 baseTokenAmount, uint256 tokenAmount, uint256 tokenSupply, uint256 deadAmount)
    {
        if (baseToken == address(0)) baseToken = WETH;
        address pair = IV2Factory(IV2Router(router).factory()).getPair(baseToken, token);
        require(pair != address(0), "Cps: no V2 pair");
        (uint112 r0, uint112 r1,) = IV2Pair(pair).getReserves();
        (baseTokenAmount, tokenAmount) = baseToken < token ? (uint256(r0), uint256(r1)) : (uint256(r1), uint256(r0));
        tokenSupply = _readUint(token, abi.encodeWithSelector(IERC20.totalSupply.selector));
        deadAmount = _balanceOf(token, DEAD) + _balanceOf(token, address(0));
    }

    /// @notice The V3 pool of the pair with the most in-range liquidity among the fee tiers 100, 500, 2500,
    ///         3000 and 10000 of the factory (the first one on a tie), with its state (see getPoolInfo).
    ///         The two tokens may come in either order; a zero address means WETH. Reverts when the pair has
    ///         no pool.
    function queryMaxPool(address factory, address token0, address token1) external view returns (CPSPoolInfo memory poolInfo) {
        if (token0 == address(0)) token0 = WETH;
        if (token1 == address(0)) token1 = WETH;
        uint24[5] memory tiers = [uint24(100), 500, 2500, 3000, 10000];
        address best;
        uint128 bestLiquidity;
        for (uint256 i = 0; i < tiers.length; i++) {
            address pool = IV3Factory(factory).getPool(token0, token1, tiers[i]);
            if (pool == address(0)) continue;
            uint128 l = IV3Pool(pool).liquidity();
            if (best == address(0) || l > bestLiquidity) {
                best = pool;
                bestLiquidity = l;
            }
        }
        require(best != address(0), "Cps: no V3 pool");
        return getPoolInfo(best);
    }

    /// @notice State of a V3 pool: its tokens and fee tier, the token balances it holds (amount0, amount1),
    ///         its current sqrtPriceX96 (price), the tokens' decimals and total supplies.
    function getPoolInfo(address poolAddress) public view returns (CPSPoolInfo memory info) {
        IV3Pool pool = IV3Pool(poolAddress);
        info.pool = poolAddress;
        info.token0 = pool.token0();
        info.token1 = pool.token1();
        info.fee = pool.fee();
        info.amount0 = _balanceOf(info.token0, poolAddress);
        info.amount1 = _balanceOf(info.token1, poolAddress);
        (info.price,) = _slot0(poolAddress);
        info.decimals0 = _decimals(info.token0);
        info.decimals1 = _decimals(info.token1);
        info.token0Supply = _readUint(info.token0, abi.encodeWithSelector(IERC20.totalSupply.selector));
        info.token1Supply = _readUint(info.token1, abi.encodeWithSelector(IERC20.totalSupply.selector));
    }

    /// @notice Price state of a V3 pool.
    function getPoolState(address pool)
        external
        view
        returns (uint160 sqrtPriceX96, int24 tick, uint128 liquidity, address token0, address token1, uint24 fee)
    {
        (sqrtPriceX96, tick) = _slot0(pool);
        liquidity = IV3Pool(pool).liquidity();
        token0 = IV3Pool(pool).token0();
        token1 = IV3Pool(pool).token1();
        fee = IV3Pool(pool).fee();
    }

    /// @notice The launchpad curve state of `token`, as the launchpad helper reports it. Reverts for a
    ///         token the launchpad does not know.
    function getFourMemePool(address helperV3, address token)
        external
        view
        returns (
            uint256 version,
            address tokenManager,
            address quote,
            uint256 lastPrice,
            uint256 tradingFeeRate,
            uint256 minTradingFee,
            uint256 launchTime,
            uint256 offers,
            uint256 maxOffers,
            uint256 funds,
            uint256 maxFunds,
            bool liquidityAdded
        )
    {
        _forwardTokenInfo(helperV3, token);
    }

    /// @notice The sqrt price limit of a V3 swap that may move the pool's price (token1 per token0) by at
    ///         most slippageBips ten-thousandths: sqrtPriceX96 · sqrt((10000 + slippageBips) / 10000),
    ///         kept within the valid range. A negative slippageBips is a falling price (selling token0 into
    ///         the pool, zeroForOne), a positive one a rising price (selling token1); −10000 or below means
    ///         no limit downwards.
    function calculateSqrtPriceLimit(uint160 sqrtPriceX96, int24 slippageBips) public pure returns (uint160) {
        int256 factor = int256(BPS) + slippageBips;
        if (factor <= 0) return MIN_SQRT_RATIO + 1;
        uint256 sqrtFactorX96 = FullMath.sqrt(FullMath.mulDiv(uint256(factor), uint256(1) << 192, BPS));
        uint256 limit = FullMath.mulDiv(sqrtPriceX96, sqrtFactorX96, uint256(1) << 96);
        if (limit <= MIN_SQRT_RATIO) return MIN_SQRT_RATIO + 1;
        if (limit >= MAX_SQRT_RATIO) return MAX_SQRT_RATIO - 1;
        return uint160(limit);
    }

    /// @notice What an exact-input V3 swap along `path` would deliver now, without price limit and without
    ///         service fee. Simulates the swap and reverts it; call it with eth_call.
    function getExpectedOut(address factory, bytes calldata path, int256 amountIn) external nonReentrant returns (uint256 amountOut) {
        (address tokenIn, uint24 tier, address tokenOut) = _decodePath(path);
        require(amountIn > 0, "Cps: zero amount");
        address pool = IV3Factory(factory).getPool(tokenIn, tokenOut, tier);
        require(pool != address(0), "Cps: no V3 pool");
        bool zeroForOne = tokenIn < tokenOut;
        _expectedPool = pool;
        _quoting = true;
        try IV3Pool(pool).swap(address(this), zeroForOne, amountIn, zeroForOne ? MIN_SQRT_RATIO + 1 : MAX_SQRT_RATIO - 1, path) {
            revert("Cps: quote did not revert");
        } catch (bytes memory reason) {
            _expectedPool = address(0);
            _quoting = false;
            if (reason.length != 64) {
                assembly {
                    revert(add(reason, 32), mload(reason))
                }
            }
            (int256 amount0, int256 amount1) = abi.decode(reason, (int256, int256));
            amountOut = uint256(-(zeroForOne ? amount1 : amount0));
        }
    }

    // =====================================================================================================
    // V2 trades (router: a Uniswap-V2-style router; its factory's pairs and its swap functions are used)
    // =====================================================================================================

    /// @notice Buys `token` with the native coin: pays feeInfo.amount to the receiver out of msg.value and
    ///         swaps the rest. Route WETH → token, or WETH → baseToken → token when baseToken is neither WETH
    ///         nor zero. The tokens go to the caller; at least minOutAmount or the call reverts.
    function swapEthForToken(address router, address baseToken, address token, uint256 minOutAmount, CPSStableFeeInfo calldata feeInfo)
        external
        payable
        nonReentrant
    {
        require(msg.value > feeInfo.amount, "Cps: value does not cover");
        uint256 amountIn = msg.value - feeInfo.amount;
        _payFee(address(0), feeInfo.receiver, feeInfo.amount);
        IWETH(WETH).deposit{value: amountIn}();
        uint256 out = _v2Swap(router, _path(WETH, baseToken, token), amountIn, msg.sender);
        require(out >= minOutAmount, "Cps: slippage");
        emit Swap(msg.sender, address(0), token, amountIn, out);
    }

    /// @notice Swaps inAmount of the caller's inToken for outToken on the V2 pair, with the active fee
    ///         (isBuy: from the inToken input; else from the outToken output). minOutAmount bounds what the
    ///         pair delivers.
    function swapTokenForToken(
        address router,
        address inToken,
        address outToken,
        uint256 inAmount,
        uint256 minOutAmount,
        CPSActiveFeeInfo calldata feeInfo
    ) external nonReentrant {
        _v2Trade(router, inToken, outToken, inAmount, minOutAmount, feeInfo, false);
    }

    /// @notice Sells inAmount of the caller's inToken for the native coin: route inToken → WETH (or
    ///         inToken → outToken → WETH when outToken is neither WETH nor zero), unwrapped and paid to the
    ///         caller, with the active fee (normally isBuy = false: from the native output).
    function swapTokenForEth(
        address router,
        address inToken,
        address outToken,
        uint256 inAmount,
        uint256 minOutAmount,
        CPSActiveFeeInfo calldata feeInfo
    ) external nonReentrant {
        _v2Trade(router, inToken, outToken, inAmount, minOutAmount, feeInfo, true);
    }

    /// @notice Sells for many accounts in one swap: pulls each account's amount of inToken (each approved
    ///         this contract and is the caller or in the caller's batch group), swaps the sum on the (inToken, WETH) pair and pays every account its share of
    ///         the native output less its fee (active form, isBuy must be false).
    ///         Slippage: poolOutTokenAmount is the pair's WETH reserve the caller last saw; the expected
    ///         output is the router's getAmountOut for the sum at that reserve (the other reserve following
    ///         from the pair's current reserve product); the output must reach expected·(10000 − slippage)/
    ///         10000. poolOutTokenAmount = 0 takes the current reserves; slippage ≥ 10000 sets no limit.
    ///         outToken must be WETH (or zero). A native value sent along is refunded.
    function swapTokenForEths(
        address router,
        CPSSwapAccount[] calldata accounts,
        address inToken,
        address outToken,
        uint256 poolOutTokenAmount,
        uint16 slippage,
        CPSActiveFeeInfo calldata feeInfo
    ) external payable nonReentrant {
        require(!feeInfo.isBuy, "Cps: fee from the proceeds only");
        require(outToken == WETH || outToken == address(0), "Cps: batch sells pay native");
        (uint256[] memory got, uint256 total) = _pullAll(inToken, accounts);
        uint256 minOut = _v2BatchMinOut(router, inToken, total, poolOutTokenAmount, slippage);
        uint256 out = _v2Swap(router, _path(inToken, address(0), WETH), total, address(this));
        require(out >= minOut, "Cps: slippage");
        IWETH(WETH).withdraw(out);
        _distribute(address(0), accounts, got, total, out, feeInfo, true);
        if (msg.value > 0) SafeTransfer.sendNative(msg.sender, msg.value);
        emit Swap(msg.sender, inToken, address(0), total, out);
    }

    // =====================================================================================================
    // V3 trades (factory: a Uniswap-V3-style factory; path: tokenIn(20) ‖ fee(3, big-endian) ‖ tokenOut(20))
    // =====================================================================================================

    /// @notice Buys along a one-pool path with an exact input of amountIn (> 0). The input is the native coin
    ///         when tokenIn is WETH and a value is sent, else tokenIn pulled from the caller. The active fee
    ///         (isBuy = true: from the input) is paid to the receiver. The pool's price may move by at most
    ///         slippageBips (see calculateSqrtPriceLimit; its sign must match the direction: negative when
    ///         tokenIn is the pool's token0, positive otherwise, zero allows no move); when the limit stops
    ///         the swap before the whole input is used, the call reverts. The output token goes to the caller
    ///         as is (WETH is not unwrapped). A native value beyond amount + fee is refunded.
    function buyV3(address factory, bytes calldata path, int256 amountIn, int24 slippageBips, CPSActiveFeeInfo calldata feeInfo)
        external
        payable
        nonReentrant
    {
        _v3Trade(factory, path, amountIn, slippageBips, feeInfo, false);
    }

    /// @notice Sells along a one-pool path, as buyV3, with the active fee normally from the output
    ///         (isBuy = false); a WETH output is unwrapped and paid as the native coin.
    function sellV3(address factory, bytes calldata path, int256 amountIn, int24 slippageBips, CPSActiveFeeInfo calldata feeInfo)
        external
        payable
        nonReentrant
    {
        _v3Trade(factory, path, amountIn, slippageBips, feeInfo, true);
    }

    /// @notice Sells for many accounts in one swap along a one-pool path: pulls each account's amount of
    ///         tokenIn (each approved this contract and is the caller or in the caller's batch group), swaps the sum with the price limit of slippageBips (as
    ///         buyV3) and pays every account its share of the output (a WETH output as the native coin).
    ///         No service fee.
    function sellBatchV3(address factory, bytes calldata path, CPSSwapAccount[] calldata accounts, int24 slippageBips)
        external
        nonReentrant
    {
        V3Leg memory leg = _decodeLeg(path);
        (uint256[] memory got, uint256 total) = _pullAll(leg.tokenIn, accounts);
        uint256 out = _v3Swap(factory, leg, total, slippageBips, address(this));
        address outCurrency = leg.tokenOut == WETH ? address(0) : leg.tokenOut;
        if (outCurrency == address(0)) IWETH(WETH).withdraw(out);
        CPSActiveFeeInfo memory noFee;
        _distribute(outCurrency, accounts, got, total, out, noFee, false);
        emit Swap(msg.sender, leg.tokenIn, outCurrency, total, out);
    }

    /// @notice Uniswap V3 swap callback: pays the pool that this contract is swapping with, and only it.
    function uniswapV3SwapCallback(int256 amount0Delta, int256 amount1Delta, bytes calldata) external {
        _swapCallback(amount0Delta, amount1Delta);
    }

    /// @notice PancakeSwap V3 swap callback (same as uniswapV3SwapCallback).
    function pancakeV3SwapCallback(int256 amount0Delta, int256 amount1Delta, bytes calldata) external {
        _swapCallback(amount0Delta, amount1Delta);
    }

    // =====================================================================================================
    // Launchpad trades (helperV3: the launchpad helper; the curve's token manager comes from it)
    // =====================================================================================================

    /// @notice Buys `token` on its bonding curve for amountIn of the curve's quote currency, for the caller.
    ///         baseToken must be the quote: zero or WETH for a native-quoted curve, the quote token otherwise.
    ///         Native: msg.value must cover amountIn + feeInfo.amount; the fee is paid to the receiver and
    ///         the curve's unused funds and any surplus are refunded. Quote token: amountIn is pulled from the
    ///         caller, feeInfo.amount of it paid to the receiver, the rest spent (unused funds refunded); a
    ///         native value sent along is refunded.
    ///         Slippage: poolTokenAmount is the curve's `offers` (tokens still for sale) the caller last saw;
    ///         the call reverts when the curve now offers fewer than poolTokenAmount·(10000 − slippageBps)/
    ///         10000 (others bought in between, the price rose). slippageBps ≥ 10000 sets no limit.
    ///         Reverts when nothing is bought or the token has left the curve.
    function fourMemeBuy(
        address helperV3,
        address baseToken,
        address token,
        uint256 amountIn,
        uint256 poolTokenAmount,
        uint256 slippageBps,
        CPSStableFeeInfo calldata feeInfo
    ) external payable nonReentrant {
        (address manager, address quote) = _openCurve(helperV3, token, poolTokenAmount, slippageBps, true);
        if (quote == address(0)) {
            require(baseToken == address(0) || baseToken == WETH, "Cps: not the curve's quote");
        } else {
            require(baseToken == quote, "Cps: not the curve's quote");
        }
        require(amountIn > 0, "Cps: zero amount");
        uint256 before = IERC20(token).balanceOf(msg.sender);
        if (quote == address(0)) _curveBuyNative(manager, token, amountIn, feeInfo);
        else _curveBuyToken(manager, quote, token, amountIn, feeInfo);
        uint256 bought = IERC20(token).balanceOf(msg.sender) - before;
        require(bought > 0, "Cps: nothing bought");
        emit Swap(msg.sender, quote, token, amountIn, bought);
    }

    /// @notice Sells amountIn of the caller's tokens on the curve. The token manager pulls them: the caller
    ///         must have approved the token to the manager (not to this contract), and must be the sender
    ///         of the transaction. The proceeds, less the active fee (isBuy must be false), go to the caller.
    ///         Slippage: poolBaseAmount is the curve's `funds` the caller last saw; the call reverts when the
    ///         curve now holds less than poolBaseAmount·(10000 − slippageBps)/10000. Amounts are in
    ///         multiples of 1e9 units (the launchpad's precision).
    function fourMemeSell(
        address helperV3,
        address token,
        uint256 amountIn,
        uint256 poolBaseAmount,
        uint256 slippageBps,
        CPSActiveFeeInfo calldata feeInfo
    ) external nonReentrant {
        require(!feeInfo.isBuy, "Cps: fee from the proceeds only");
        (address manager, address quote) = _openCurve(helperV3, token, poolBaseAmount, slippageBps, false);
        require(amountIn > 0, "Cps: zero amount");
        uint256 before = _currencyBalance(quote);
        IFourMemeManager(manager).sellToken(token, msg.sender, amountIn, 0, address(this));
        uint256 proceeds = _currencyBalance(quote) - before;
        uint256 fee = _activeFee(feeInfo, proceeds);
        require(fee <= proceeds, "Cps: fee exceeds the proceeds");
        _payFee(quote, feeInfo.receiver, fee);
        _send(quote, msg.sender, proceeds - fee);
        emit Swap(msg.sender, token, quote, amountIn, proceeds);
    }

    /// @notice Sells for many accounts in one curve sale: pulls each account's tokens (each approved this
    ///         contract and is the caller or in the caller's batch group), sells the sum, and pays every account its share of the proceeds less its active fee
    ///         (isBuy must be false). Slippage as fourMemeSell. The sum must be a multiple of 1e9 units.
    function fourMemeBatchSell(
        address helperV3,
        address token,
        CPSSwapAccount[] calldata accounts,
        uint256 poolBaseAmount,
        uint256 slippageBps,
        CPSActiveFeeInfo calldata feeInfo
    ) external nonReentrant {
        require(!feeInfo.isBuy, "Cps: fee from the proceeds only");
        (address manager, address quote) = _openCurve(helperV3, token, poolBaseAmount, slippageBps, false);
        (uint256[] memory got, uint256 total) = _pullAll(token, accounts);
        SafeTransfer.forceApprove(token, manager, total);
        uint256 before = _currencyBalance(quote);
        IFourMemeManager(manager).sellToken(token, address(this), total, 0, address(this));
        SafeTransfer.forceApprove(token, manager, 0);
        uint256 proceeds = _currencyBalance(quote) - before;
        _distribute(quote, accounts, got, total, proceeds, feeInfo, true);
        emit Swap(msg.sender, token, quote, total, proceeds);
    }

    // =====================================================================================================
    // Multi-transfers and owner functions
    // =====================================================================================================

    /// @notice Sends each account its amount of the native coin; msg.value must equal the sum.
    function transferETH(CPSSwapAccount[] calldata accounts) external payable nonReentrant {
        uint256 total;
        for (uint256 i = 0; i < accounts.length; i++) {
            total += accounts[i].amount;
        }
        require(total == msg.value, "Cps: value differs");
        for (uint256 i = 0; i < accounts.length; i++) {
            SafeTransfer.sendNative(accounts[i].account, accounts[i].amount);
        }
        emit MultiTransfer(msg.sender, address(0), total, accounts.length);
    }

    /// @notice Pulls totalAmount of `token` from the caller (who approved this contract) and sends each
    ///         account its amount; the amounts must add up to totalAmount.
    function transferToken(address token, uint256 totalAmount, CPSSwapAccount[] calldata accounts) external nonReentrant {
        uint256 total;
        for (uint256 i = 0; i < accounts.length; i++) {
            total += accounts[i].amount;
        }
        require(total == totalAmount, "Cps: amounts differ");
        SafeTransfer.safeTransferFrom(token, msg.sender, address(this), totalAmount);
        for (uint256 i = 0; i < accounts.length; i++) {
            SafeTransfer.safeTransfer(token, accounts[i].account, accounts[i].amount);
        }
        emit MultiTransfer(msg.sender, token, totalAmount, accounts.length);
    }

    /// @notice Sends the whole native balance of this contract to the owner.
    function withdraw() external onlyOwner nonReentrant {
        SafeTransfer.sendNative(owner, address(this).balance);
    }

    /// @notice Sends this contract's whole balance of `token` to the owner.
    function withdrawToken(address token) external onlyOwner nonReentrant {
        SafeTransfer.safeTransfer(token, owner, IERC20(token).balanceOf(address(this)));
    }

    // =====================================================================================================
    // Internals
    // =====================================================================================================

    /// @dev The signer of an EIP-191 signature (r ‖ s ‖ v, v 27/28 or 0/1) of a 32-byte digest;
    ///      zero for a malformed or unrecoverable signature.
    function _recover(bytes32 digest, bytes calldata sig) private pure returns (address) {
        if (sig.length != 65) return address(0);
        bytes32 r = bytes32(sig[0:32]);
        bytes32 s = bytes32(sig[32:64]);
        uint8 v = uint8(sig[64]);
        if (v < 27) v += 27;
        bytes32 h = keccak256(abi.encodePacked("\x19Ethereum Signed Message:\n32", digest));
        return ecrecover(h, v, r, s);
    }

    /// @dev Returns (as this call's result) the helper's twelve-word getTokenInfo answer unchanged;
    ///      reverts for a token without a manager.
    function _forwardTokenInfo(address helper, address token) private view {
        bytes4 selector = IFourMemeHelper.getTokenInfo.selector;
        uint256 p;
        uint256 size;
        address manager;
        assembly {
            p := mload(0x40)
            mstore(p, selector)
            mstore(add(p, 4), token)
            let ok := staticcall(gas(), helper, p, 36, 0, 0)
            size := returndatasize()
            returndatacopy(p, 0, size)
            if iszero(ok) { revert(p, size) }
            manager := mload(add(p, 32))
        }
        require(size >= 384 && manager != address(0), "Cps: not a launchpad token");
        assembly {
            return(p, 384)
        }
    }

    function _walletAmounts(address[] calldata wallets, address baseToken, address token, address sellSpender, bool isEth)
        private
        view
        returns (CPSWalletAmount[] memory amounts)
    {
        amounts = new CPSWalletAmount[](wallets.length);
        for (uint256 i = 0; i < wallets.length; i++) {
            address w = wallets[i];
            CPSWalletAmount memory a = amounts[i];
            a.ethBalance = w.balance;
            a.tokenBalance = _balanceOf(token, w);
            a.approveSell = _approved(token, w, sellSpender, a.tokenBalance);
            if (isEth) {
                a.baseTokenBalance = a.ethBalance;
                a.approveBuy = true;
            } else {
                a.baseTokenBalance = _balanceOf(baseToken, w);
                a.approveBuy = _approved(baseToken, w, address(this), a.baseTokenBalance);
            }
        }
    }

    function _approved(address token, address holder, address spender, uint256 balance) private view returns (bool) {
        uint256 allowed = _readUint(token, abi.encodeWithSelector(IERC20.allowance.selector, holder, spender));
        return allowed > 0 && allowed >= balance;
    }

    function _balanceOf(address token, address holder) private view returns (uint256) {
        return _readUint(token, abi.encodeWithSelector(IERC20.balanceOf.selector, holder));
    }

    function _decimals(address token) private view returns (uint8) {
        uint256 d = _readUint(token, abi.encodeWithSelector(IERC20.decimals.selector));
        return d > type(uint8).max ? 0 : uint8(d);
    }

    /// @dev A uint256 returned by a view of `token`; 0 when the call fails or there is no code.
    function _readUint(address token, bytes memory data) private view returns (uint256 value) {
        if (token.code.length == 0) return 0;
        (bool ok, bytes memory ret) = token.staticcall(data);
        if (!ok || ret.length < 32) return 0;
        value = abi.decode(ret, (uint256));
    }

    /// @dev A string view of `token` (ABI string or bytes32); empty when it cannot be read.
    function _readString(address token, bytes4 selector) private view returns (string memory) {
        if (token.code.length == 0) return "";
        (bool ok, bytes memory ret) = token.staticcall(abi.encodeWithSelector(selector));
        if (!ok) return "";
        if (ret.length == 32) {
            uint256 n = 0;
            while (n < 32 && ret[n] != 0) n++;
            bytes memory s = new bytes(n);
            for (uint256 i = 0; i < n; i++) s[i] = ret[i];
            return string(s);
        }
        if (ret.length < 64) return "";
        uint256 offset;
        uint256 len;
        assembly {
            offset := mload(add(ret, 32))
        }
        if (offset > ret.length - 32) return "";
        assembly {
            len := mload(add(add(ret, 32), offset))
        }
        if (len > ret.length - 32 - offset) return "";
        bytes memory out = new bytes(len);
        for (uint256 i = 0; i < len; i++) out[i] = ret[offset + 32 + i];
        return string(out);
    }

    function _slot0(address pool) private view returns (uint160 sqrtPriceX96, int24 tick) {
        (bool ok, bytes memory ret) = pool.staticcall(abi.encodeWithSelector(IV3Pool.slot0.selector));
        require(ok && ret.length >= 64, "Cps: pool has no slot0");
        uint256 w0;
        int256 w1;
        assembly {
            w0 := mload(add(ret, 32))
            w1 := mload(add(ret, 64))
        }
        sqrtPriceX96 = uint160(w0);
        tick = int24(w1);
    }

    function _activeFee(CPSActiveFeeInfo memory f, uint256 amount) private pure returns (uint256 fee) {
        require(f.bps >= 0, "Cps: negative fee rate");
        fee = FullMath.mulDiv(amount, uint256(uint64(f.bps)), BPS);
        if (fee > f.maxFee) fee = f.maxFee;
        else if (fee < f.minFee) fee = f.minFee;
    }

    function _payFee(address currency, address receiver, uint256 fee) private {
        if (fee == 0) return;
        require(receiver != address(0), "Cps: no fee receiver");
        _send(currency, receiver, fee);
        emit FeePaid(receiver, currency, fee);
    }

    function _send(address currency, address to, uint256 amount) private {
        if (amount == 0) return;
        if (currency == address(0)) SafeTransfer.sendNative(to, amount);
        else SafeTransfer.safeTransfer(currency, to, amount);
    }

    function _currencyBalance(address currency) private view returns (uint256) {
        return currency == address(0) ? address(this).balance : IERC20(currency).balanceOf(address(this));
    }

    /// @dev Pulls `amount` from `from`; returns what arrived.
    function _pull(address token, address from, uint256 amount) private returns (uint256) {
        uint256 before = IERC20(token).balanceOf(address(this));
        SafeTransfer.safeTransferFrom(token, from, address(this), amount);
        return IERC20(token).balanceOf(address(this)) - before;
    }

    /// @dev Pulls every account's amount; each account must be the caller or share the caller's group.
    function _pullAll(address token, CPSSwapAccount[] calldata accounts) private returns (uint256[] memory got, uint256 total) {
        require(accounts.length > 0, "Cps: no accounts");
        address group = _batchGroup[msg.sender];
        got = new uint256[](accounts.length);
        for (uint256 i = 0; i < accounts.length; i++) {
            address account = accounts[i].account;
            require(
                account == msg.sender || (group != address(0) && _batchGroup[account] == group),
                "Cps: account not authorised"
            );
            got[i] = _pull(token, account, accounts[i].amount);
            total += got[i];
        }
        require(total > 0, "Cps: zero amount");
    }

    /// @dev Pays each account its share of `out` (by what it put in), less its fee when `charge`.
    function _distribute(
        address currency,
        CPSSwapAccount[] calldata accounts,
        uint256[] memory got,
        uint256 total,
        uint256 out,
        CPSActiveFeeInfo memory f,
        bool charge
    ) private {
        uint256 paid;
        uint256 fees;
        uint256 last = accounts.length - 1;
        for (uint256 i = 0; i <= last; i++) {
            uint256 share = i == last ? out - paid : FullMath.mulDiv(out, got[i], total);
            paid += share;
            uint256 fee = charge ? _activeFee(f, share) : 0;
            require(fee <= share, "Cps: fee exceeds the proceeds");
            fees += fee;
            _send(currency, accounts[i].account, share - fee);
        }
        if (charge) _payFee(currency, f.receiver, fees);
    }

    function _path(address a, address mid, address b) private pure returns (address[] memory p) {
        if (mid == address(0) || mid == a || mid == b) {
            p = new address[](2);
            p[0] = a;
            p[1] = b;
        } else {
            p = new address[](3);
            p[0] = a;
            p[1] = mid;
            p[2] = b;
        }
    }

    /// @dev Swaps amountIn of path[0] held by this contract through the router; returns what `to` received.
    function _v2Swap(address router, address[] memory path, uint256 amountIn, address to) private returns (uint256 out) {
        address tokenOut = path[path.length - 1];
        SafeTransfer.forceApprove(path[0], router, amountIn);
        uint256 before = IERC20(tokenOut).balanceOf(to);
        IV2Router(router).swapExactTokensForTokensSupportingFeeOnTransferTokens(amountIn, 0, path, to, block.timestamp);
        SafeTransfer.forceApprove(path[0], router, 0);
        out = IERC20(tokenOut).balanceOf(to) - before;
    }

    function _v2Trade(
        address router,
        address inToken,
        address outToken,
        uint256 inAmount,
        uint256 minOut,
        CPSActiveFeeInfo calldata f,
        bool toNative
    ) private {
        uint256 toSwap = _pull(inToken, msg.sender, inAmount);
        if (f.isBuy) {
            uint256 inFee = _activeFee(f, toSwap);
            require(inFee < toSwap, "Cps: fee exceeds the amount");
            _payFee(inToken, f.receiver, inFee);
            toSwap -= inFee;
        }
        address[] memory path = toNative ? _path(inToken, outToken == address(0) ? WETH : outToken, WETH) : _path(inToken, address(0), outToken);
        bool direct = f.isBuy && !toNative;
        uint256 out = _v2Swap(router, path, toSwap, direct ? msg.sender : address(this));
        require(out >= minOut, "Cps: slippage");
        address outCurrency = toNative ? address(0) : outToken;
        if (!direct) {
            if (toNative) IWETH(WETH).withdraw(out);
            _deliver(outCurrency, out, f);
        }
        emit Swap(msg.sender, inToken, outCurrency, toSwap, out);
    }

    /// @dev Pays `out` held by this contract to the caller, less the fee when it comes from the output.
    function _deliver(address currency, uint256 out, CPSActiveFeeInfo calldata f) private {
        uint256 outFee = f.isBuy ? 0 : _activeFee(f, out);
        require(outFee <= out, "Cps: fee exceeds the proceeds");
        _payFee(currency, f.receiver, outFee);
        _send(currency, msg.sender, out - outFee);
    }

    function _v2BatchMinOut(address router, address inToken, uint256 total, uint256 refOut, uint16 slippage)
        private
        view
        returns (uint256)
    {
        if (slippage >= BPS) return 0;
        address pair = IV2Factory(IV2Router(router).factory()).getPair(inToken, WETH);
        require(pair != address(0), "Cps: no V2 pair");
        (uint112 r0, uint112 r1,) = IV2Pair(pair).getReserves();
        (uint256 rIn, uint256 rOut) = inToken < WETH ? (uint256(r0), uint256(r1)) : (uint256(r1), uint256(r0));
        if (refOut == 0) refOut = rOut;
        uint256 refIn = FullMath.mulDiv(rIn, rOut, refOut);
        uint256 expected = IV2Router(router).getAmountOut(total, refIn, refOut);
        return FullMath.mulDiv(expected, BPS - slippage, BPS);
    }

    function _decodePath(bytes calldata path) private view returns (address tokenIn, uint24 fee, address tokenOut) {
        require(path.length == 43, "Cps: bad V3 path");
        tokenIn = address(bytes20(path[0:20]));
        fee = uint24(bytes3(path[20:23]));
        tokenOut = address(bytes20(path[23:43]));
        if (tokenIn == address(0)) tokenIn = WETH;
        if (tokenOut == address(0)) tokenOut = WETH;
    }

    function _decodeLeg(bytes calldata path) private view returns (V3Leg memory leg) {
        (leg.tokenIn, leg.tier, leg.tokenOut) = _decodePath(path);
    }

    function _v3Trade(
        address factory,
        bytes calldata path,
        int256 amountIn,
        int24 slippageBips,
        CPSActiveFeeInfo calldata f,
        bool unwrap
    ) private {
        V3Leg memory leg = _decodeLeg(path);
        require(amountIn > 0, "Cps: zero amount");
        (uint256 toSwap, address inCurrency) = _takeInput(leg.tokenIn, uint256(amountIn), f);
        bool native = unwrap && leg.tokenOut == WETH;
        address recipient = f.isBuy && !native ? msg.sender : address(this);
        uint256 out = _v3Swap(factory, leg, toSwap, slippageBips, recipient);
        address outCurrency = native ? address(0) : leg.tokenOut;
        if (recipient == address(this)) {
            if (native) IWETH(WETH).withdraw(out);
            _deliver(outCurrency, out, f);
        }
        emit Swap(msg.sender, inCurrency, outCurrency, toSwap, out);
    }

    /// @dev Takes the input of a V3 trade (native with a value, else pulled) and pays a fee from the input;
    ///      refunds a native surplus. Returns the amount to swap, held as tokenIn (WETH for native).
    function _takeInput(address tokenIn, uint256 amount, CPSActiveFeeInfo calldata f)
        private
        returns (uint256 toSwap, address inCurrency)
    {
        if (tokenIn == WETH && msg.value > 0) {
            uint256 inFee = f.isBuy ? _activeFee(f, amount) : 0;
            require(msg.value >= amount + inFee, "Cps: value does not cover");
            IWETH(WETH).deposit{value: amount}();
            _payFee(address(0), f.receiver, inFee);
            uint256 refund = msg.value - amount - inFee;
            if (refund > 0) SafeTransfer.sendNative(msg.sender, refund);
            return (amount, address(0));
        }
        toSwap = _pull(tokenIn, msg.sender, amount);
        if (f.isBuy) {
            uint256 inFee = _activeFee(f, toSwap);
            require(inFee < toSwap, "Cps: fee exceeds the amount");
            _payFee(tokenIn, f.receiver, inFee);
            toSwap -= inFee;
        }
        if (msg.value > 0) SafeTransfer.sendNative(msg.sender, msg.value);
        return (toSwap, tokenIn);
    }

    /// @dev One exact-input swap on the pool of (tokenIn, tokenOut, tier) with the slippage price limit;
    ///      reverts unless the whole amount is swapped. Pays the pool from this contract's balance.
    function _v3Swap(address factory, V3Leg memory leg, uint256 amount, int24 slippageBips, address recipient)
        private
        returns (uint256 out)
    {
        address pool = IV3Factory(factory).getPool(leg.tokenIn, leg.tokenOut, leg.tier);
        require(pool != address(0), "Cps: no V3 pool");
        require(amount > 0 && amount <= uint256(type(int256).max), "Cps: bad amount");
        bool zeroForOne = leg.tokenIn < leg.tokenOut;
        uint160 limit = _priceLimit(pool, zeroForOne, slippageBips);
        out = _v3SwapAt(pool, zeroForOne, amount, limit, recipient, leg);
    }

    function _priceLimit(address pool, bool zeroForOne, int24 slippageBips) private view returns (uint160 limit) {
        require(zeroForOne ? slippageBips <= 0 : slippageBips >= 0, "Cps: slippage sign");
        (uint160 sqrtP,) = _slot0(pool);
        limit = calculateSqrtPriceLimit(sqrtP, slippageBips);
        require(zeroForOne ? limit < sqrtP : limit > sqrtP, "Cps: slippage");
    }

    /// @dev Swaps on `pool` paying from this contract's balance; returns what `recipient` received (the
    ///      pool's own account of its output is not trusted).
    function _v3SwapAt(address pool, bool zeroForOne, uint256 amount, uint160 limit, address recipient, V3Leg memory leg)
        private
        returns (uint256)
    {
        _expectedPool = pool;
        _payToken = leg.tokenIn;
        _payLimit = amount;
        uint256 before = IERC20(leg.tokenOut).balanceOf(recipient);
        (int256 amount0, int256 amount1) = IV3Pool(pool).swap(recipient, zeroForOne, int256(amount), limit, "");
        _expectedPool = address(0);
        // a swap stopped by the price limit used less than the whole input
        require((zeroForOne ? amount0 : amount1) == int256(amount), "Cps: slippage");
        return IERC20(leg.tokenOut).balanceOf(recipient) - before;
    }

    /// @dev Pays the pool of the swap under way in that swap's input token, at most the input and once;
    ///      the callback's data is not looked at.
    function _swapCallback(int256 amount0Delta, int256 amount1Delta) private {
        require(msg.sender == _expectedPool, "Cps: unexpected swap callback");
        if (_quoting) {
            assembly {
                let p := mload(0x40)
                mstore(p, amount0Delta)
                mstore(add(p, 32), amount1Delta)
                revert(p, 64)
            }
        }
        uint256 owed = amount0Delta > 0 ? uint256(amount0Delta) : uint256(amount1Delta);
        require(owed <= _payLimit, "Cps: pool asks too much");
        _payLimit = 0;
        SafeTransfer.safeTransfer(_payToken, msg.sender, owed);
    }

    /// @dev Reads the curve, checks that it still trades and did not move beyond the slippage since the
    ///      caller's reading (`seen` = offers for a buy, funds for a sell).
    function _openCurve(address helper, address token, uint256 seen, uint256 slippageBps, bool buying)
        private
        view
        returns (address manager, address quote)
    {
        uint256 offers;
        uint256 funds;
        bool added;
        (, manager, quote,,,,, offers,, funds,, added) = IFourMemeHelper(helper).getTokenInfo(token);
        require(manager != address(0), "Cps: not a launchpad token");
        require(!added, "Cps: token has left the curve");
        if (slippageBps < BPS) {
            uint256 current = buying ? offers : funds;
            require(current >= FullMath.mulDivRoundingUp(seen, BPS - slippageBps, BPS), "Cps: slippage");
        }
    }

    function _curveBuyNative(address manager, address token, uint256 amountIn, CPSStableFeeInfo calldata f) private {
        require(msg.value >= amountIn + f.amount, "Cps: value does not cover");
        _payFee(address(0), f.receiver, f.amount);
        uint256 before = address(this).balance;
        IFourMemeManager(manager).buyTokenAMAP{value: amountIn}(token, msg.sender, amountIn, 0);
        uint256 used = before - address(this).balance;
        uint256 refund = msg.value - f.amount - used;
        if (refund > 0) SafeTransfer.sendNative(msg.sender, refund);
    }

    function _curveBuyToken(address manager, address quote, address token, uint256 amountIn, CPSStableFeeInfo calldata f)
        private
    {
        uint256 received = _pull(quote, msg.sender, amountIn);
        require(received > f.amount, "Cps: fee exceeds the amount");
        _payFee(quote, f.receiver, f.amount);
        uint256 spend = received - f.amount;
        SafeTransfer.forceApprove(quote, manager, spend);
        uint256 before = IERC20(quote).balanceOf(address(this));
        IFourMemeManager(manager).buyTokenAMAP(token, msg.sender, spend, 0);
        uint256 used = before - IERC20(quote).balanceOf(address(this));
        SafeTransfer.forceApprove(quote, manager, 0);
        if (spend > used) SafeTransfer.safeTransfer(quote, msg.sender, spend - used);
        if (msg.value > 0) SafeTransfer.sendNative(msg.sender, msg.value);
    }
}
