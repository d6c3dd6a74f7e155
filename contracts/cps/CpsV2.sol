// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {FullMath} from "../lib/FullMath.sol";
import {SafeTransfer} from "../lib/SafeTransfer.sol";
import {IERC20, IWETH} from "../interfaces/IERC20.sol";
import {IV2Factory, IV2Pair, IV2Router} from "../interfaces/IV2.sol";
import {CpsBase} from "./CpsBase.sol";

/// @notice V2 trades (router: a Uniswap-V2-style router; its factory's pairs and its swap functions are used).
abstract contract CpsV2 is CpsBase {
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
    ///         this contract and is the caller or in the caller's batch group), swaps the sum on the (inToken,
    ///         WETH) pair and pays every account its share of the native output less its fee (active form,
    ///         isBuy must be false).
    ///         Slippage: poolOutTokenAmount is the pair's WETH reserve the caller last saw; the expected
    ///         output is the router's getAmountOut for the sum at that reserve (the other reserve following
    ///         from the pair's current reserve product); the output must reach expected·(10000 − slippage)/
    ///         10000. poolOutTokenAmount = 0 takes the current reserves; slippage ≥ 10000 sets no limit.
    ///         This bound follows the pair's current product, which liquidity added after a front-run
    ///         restores: Dravolk calls swapTokenForEthsMin, which takes the least output itself.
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
        (uint256[] memory got, uint256 total) = _v2BatchTake(accounts, inToken, outToken, feeInfo);
        _v2BatchSell(router, accounts, inToken, got, total, _v2BatchMinOut(router, inToken, total, poolOutTokenAmount, slippage), feeInfo);
        if (msg.value > 0) SafeTransfer.sendNative(msg.sender, msg.value);
    }

    /// @notice As swapTokenForEths, with the least output of the pair for the whole batch (before the fees)
    ///         given by the caller: Dravolk computes it from the reserves it showed, less the slippage.
    function swapTokenForEthsMin(
        address router,
        CPSSwapAccount[] calldata accounts,
        address inToken,
        address outToken,
        uint256 minOutAmount,
        CPSActiveFeeInfo calldata feeInfo
    ) external nonReentrant {
        (uint256[] memory got, uint256 total) = _v2BatchTake(accounts, inToken, outToken, feeInfo);
        _v2BatchSell(router, accounts, inToken, got, total, minOutAmount, feeInfo);
    }

    function _v2BatchTake(CPSSwapAccount[] calldata accounts, address inToken, address outToken, CPSActiveFeeInfo calldata feeInfo)
        private
        returns (uint256[] memory got, uint256 total)
    {
        require(!feeInfo.isBuy, "Cps: fee from the proceeds only");
        require(outToken == WETH || outToken == address(0), "Cps: batch sells pay native");
        return _pullAll(inToken, accounts);
    }

    function _v2BatchSell(
        address router,
        CPSSwapAccount[] calldata accounts,
        address inToken,
        uint256[] memory got,
        uint256 total,
        uint256 minOut,
        CPSActiveFeeInfo calldata feeInfo
    ) private {
        uint256 out = _v2Swap(router, _path(inToken, address(0), WETH), total, address(this));
        require(out >= minOut, "Cps: slippage");
        IWETH(WETH).withdraw(out);
        _distribute(address(0), accounts, got, total, out, feeInfo, true);
        emit Swap(msg.sender, inToken, address(0), total, out);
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
}
