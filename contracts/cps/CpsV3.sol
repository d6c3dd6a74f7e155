// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {FullMath} from "../lib/FullMath.sol";
import {SafeTransfer} from "../lib/SafeTransfer.sol";
import {IERC20, IWETH} from "../interfaces/IERC20.sol";
import {IV3Factory, IV3Pool} from "../interfaces/IV3.sol";
import {CpsBase, readSlot0} from "./CpsBase.sol";

/// @notice V3 trades (factory: a Uniswap-V3-style factory; path: tokenIn(20) ‖ fee(3, big-endian) ‖ tokenOut(20)).
///         Two forms: the ...Min functions take the least output the caller accepts (Dravolk computes it
///         from the pool state it showed, less the slippage: 0 % is the quote or better); the others bound
///         the pool's price move from its price when the transaction runs, which does not hold against a
///         trade placed before it. Either way the whole input is swapped or the call reverts: nothing stays
///         in this contract.
abstract contract CpsV3 is CpsBase {
    /// @dev No price limit: the ...Min functions bound the output instead.
    int256 private constant NO_LIMIT = type(int256).min;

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
        require(amountIn > 0, "Cps: zero amount");
        _v3Trade(factory, path, uint256(amountIn), slippageBips, 0, feeInfo, false);
    }

    /// @notice Sells along a one-pool path, as buyV3, with the active fee normally from the output
    ///         (isBuy = false); a WETH output is unwrapped and paid as the native coin.
    function sellV3(address factory, bytes calldata path, int256 amountIn, int24 slippageBips, CPSActiveFeeInfo calldata feeInfo)
        external
        payable
        nonReentrant
    {
        require(amountIn > 0, "Cps: zero amount");
        _v3Trade(factory, path, uint256(amountIn), slippageBips, 0, feeInfo, true);
    }

    /// @notice As buyV3, bounded by the output: the pool must deliver at least amountOutMin (before a fee
    ///         taken from the output), whatever its price when the transaction runs.
    function buyV3Min(address factory, bytes calldata path, uint256 amountIn, uint256 amountOutMin, CPSActiveFeeInfo calldata feeInfo)
        external
        payable
        nonReentrant
    {
        _v3Trade(factory, path, amountIn, NO_LIMIT, amountOutMin, feeInfo, false);
    }

    /// @notice As sellV3, bounded by the output as buyV3Min.
    function sellV3Min(address factory, bytes calldata path, uint256 amountIn, uint256 amountOutMin, CPSActiveFeeInfo calldata feeInfo)
        external
        payable
        nonReentrant
    {
        _v3Trade(factory, path, amountIn, NO_LIMIT, amountOutMin, feeInfo, true);
    }

    /// @notice Sells for many accounts in one swap along a one-pool path: pulls each account's amount of
    ///         tokenIn (each approved this contract and is the caller or in the caller's batch group), swaps
    ///         the sum with the price limit of slippageBips (as buyV3) and pays every account its share of the
    ///         output (a WETH output as the native coin). No service fee.
    function sellBatchV3(address factory, bytes calldata path, CPSSwapAccount[] calldata accounts, int24 slippageBips)
        external
        nonReentrant
    {
        _v3Batch(factory, path, accounts, slippageBips, 0);
    }

    /// @notice As sellBatchV3, bounded by the output: the pool must deliver at least amountOutMin for the
    ///         whole batch.
    function sellBatchV3Min(address factory, bytes calldata path, CPSSwapAccount[] calldata accounts, uint256 amountOutMin)
        external
        nonReentrant
    {
        _v3Batch(factory, path, accounts, NO_LIMIT, amountOutMin);
    }

    /// @notice Uniswap V3 swap callback: pays the pool that this contract is swapping with, and only it.
    function uniswapV3SwapCallback(int256 amount0Delta, int256 amount1Delta, bytes calldata) external {
        _swapCallback(amount0Delta, amount1Delta);
    }

    /// @notice PancakeSwap V3 swap callback (same as uniswapV3SwapCallback).
    function pancakeV3SwapCallback(int256 amount0Delta, int256 amount1Delta, bytes calldata) external {
        _swapCallback(amount0Delta, amount1Delta);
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
        V3Leg memory leg = _decodePath(path);
        require(amountIn > 0, "Cps: zero amount");
        address pool = _poolOf(factory, leg);
        bool zeroForOne = leg.tokenIn < leg.tokenOut;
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

    function _v3Batch(address factory, bytes calldata path, CPSSwapAccount[] calldata accounts, int256 slippageBips, uint256 minOut)
        private
    {
        V3Leg memory leg = _decodePath(path);
        (uint256[] memory got, uint256 total) = _pullAll(leg.tokenIn, accounts);
        uint256 out = _v3Swap(factory, leg, total, slippageBips, minOut, address(this));
        address outCurrency = leg.tokenOut == WETH ? address(0) : leg.tokenOut;
        if (outCurrency == address(0)) IWETH(WETH).withdraw(out);
        CPSActiveFeeInfo memory noFee;
        _distribute(outCurrency, accounts, got, total, out, noFee, false);
        emit Swap(msg.sender, leg.tokenIn, outCurrency, total, out);
    }

    function _decodePath(bytes calldata path) private view returns (V3Leg memory leg) {
        require(path.length == 43, "Cps: bad V3 path");
        leg.tokenIn = address(bytes20(path[0:20]));
        leg.tier = uint24(bytes3(path[20:23]));
        leg.tokenOut = address(bytes20(path[23:43]));
        if (leg.tokenIn == address(0)) leg.tokenIn = WETH;
        if (leg.tokenOut == address(0)) leg.tokenOut = WETH;
    }

    function _poolOf(address factory, V3Leg memory leg) private view returns (address pool) {
        pool = IV3Factory(factory).getPool(leg.tokenIn, leg.tokenOut, leg.tier);
        require(pool != address(0), "Cps: no V3 pool");
    }

    function _v3Trade(
        address factory,
        bytes calldata path,
        uint256 amountIn,
        int256 slippageBips,
        uint256 minOut,
        CPSActiveFeeInfo calldata f,
        bool unwrap
    ) private {
        V3Leg memory leg = _decodePath(path);
        require(amountIn > 0, "Cps: zero amount");
        (uint256 toSwap, address inCurrency) = _takeInput(leg.tokenIn, amountIn, f);
        bool native = unwrap && leg.tokenOut == WETH;
        address recipient = f.isBuy && !native ? msg.sender : address(this);
        uint256 out = _v3Swap(factory, leg, toSwap, slippageBips, minOut, recipient);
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

    /// @dev One exact-input swap on the pool of (tokenIn, tokenOut, tier), with the slippage price limit
    ///      (NO_LIMIT: none) and the least output; reverts unless the whole amount is swapped. Pays the pool
    ///      from this contract's balance; returns what `recipient` received (the pool's own account of its
    ///      output is not trusted).
    function _v3Swap(address factory, V3Leg memory leg, uint256 amount, int256 slippageBips, uint256 minOut, address recipient)
        private
        returns (uint256 out)
    {
        address pool = _poolOf(factory, leg);
        require(amount > 0 && amount <= uint256(type(int256).max), "Cps: bad amount");
        bool zeroForOne = leg.tokenIn < leg.tokenOut;
        uint160 limit = zeroForOne ? MIN_SQRT_RATIO + 1 : MAX_SQRT_RATIO - 1;
        if (slippageBips != NO_LIMIT) {
            require(zeroForOne ? slippageBips <= 0 : slippageBips >= 0, "Cps: slippage sign");
            (uint160 sqrtP,) = readSlot0(pool);
            limit = calculateSqrtPriceLimit(sqrtP, int24(slippageBips));
            require(zeroForOne ? limit < sqrtP : limit > sqrtP, "Cps: slippage");
        }
        _expectedPool = pool;
        _payToken = leg.tokenIn;
        _payLimit = amount;
        uint256 before = IERC20(leg.tokenOut).balanceOf(recipient);
        (int256 amount0, int256 amount1) = IV3Pool(pool).swap(recipient, zeroForOne, int256(amount), limit, "");
        _expectedPool = address(0);
        // a swap stopped by the price limit (or the pool's liquidity) used less than the whole input
        require((zeroForOne ? amount0 : amount1) == int256(amount), "Cps: slippage");
        out = IERC20(leg.tokenOut).balanceOf(recipient) - before;
        require(out >= minOut, "Cps: slippage");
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
}
