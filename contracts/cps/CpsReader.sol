// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {FullMath} from "../lib/FullMath.sol";
import {IERC20} from "../interfaces/IERC20.sol";
import {IV2Factory, IV2Pair, IV2Router} from "../interfaces/IV2.sol";
import {IV3Factory, IV3Pool} from "../interfaces/IV3.sol";
import {IFourMemeHelper} from "../interfaces/IFourMeme.sol";
import {CpsTypes, readSlot0} from "./CpsBase.sol";

/// @title CpsReader — the read-only queries of Cps
/// @notice Cps creates one reader in its constructor and runs every call it does not itself know in the
///         reader's code (delegatecall, see Cps's fallback), so these functions answer at Cps's address,
///         as part of its interface, with `address(this)` being Cps (the spender whose approvals they
///         report). They only read: they write no storage and call other contracts only through views.
///         Kept apart so that the trading contract stays well below the code size limit of public chains.
contract CpsReader is CpsTypes {
    address private constant DEAD = 0x000000000000000000000000000000000000dEaD;

    /// @notice The chain's wrapped native coin (the same as Cps's).
    address private immutable WETH;

    constructor(address weth) {
        WETH = weth;
    }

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

    /// @notice The V3 pool of the pair that can fill the largest trade among the fee tiers 100, 500, 2500,
    ///         3000 and 10000 of the factory, with its state (see getPoolInfo): the one whose smaller side,
    ///         valued at its own price, is the largest (the first one on a tie). In-range liquidity is not
    ///         the measure: a narrow position, or a pool at a price far from the market, has much of it and
    ///         few tokens behind it. The two tokens may come in either order; a zero address means WETH.
    ///         Reverts when the pair has no pool.
    function queryMaxPool(address factory, address token0, address token1) external view returns (CPSPoolInfo memory poolInfo) {
        if (token0 == address(0)) token0 = WETH;
        if (token1 == address(0)) token1 = WETH;
        uint24[5] memory tiers = [uint24(100), 500, 2500, 3000, 10000];
        address best;
        uint256 bestDepth;
        for (uint256 i = 0; i < tiers.length; i++) {
            address pool = IV3Factory(factory).getPool(token0, token1, tiers[i]);
            if (pool == address(0)) continue;
            uint256 depth = _depth(pool);
            if (best == address(0) || depth > bestDepth) {
                best = pool;
                bestDepth = depth;
            }
        }
        require(best != address(0), "Cps: no V3 pool");
        return getPoolInfo(best);
    }

    /// @dev The pool's smaller side in units of its token1: min(balance1, balance0 · price).
    function _depth(address pool) private view returns (uint256) {
        (uint160 sqrtP,) = readSlot0(pool);
        uint256 b0 = _balanceOf(IV3Pool(pool).token0(), pool);
        uint256 b1 = _balanceOf(IV3Pool(pool).token1(), pool);
        uint256 q96 = uint256(1) << 96;
        uint256 v0 = FullMath.mulDiv(FullMath.mulDiv(b0, sqrtP, q96), sqrtP, q96);
        return v0 < b1 ? v0 : b1;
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
        (info.price,) = readSlot0(poolAddress);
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
        (sqrtPriceX96, tick) = readSlot0(pool);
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

}
