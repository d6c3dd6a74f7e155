// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {FullMath} from "../lib/FullMath.sol";
import {SafeTransfer} from "../lib/SafeTransfer.sol";
import {IERC20} from "../interfaces/IERC20.sol";
import {IFourMemeHelper, IFourMemeManager} from "../interfaces/IFourMeme.sol";
import {CpsBase} from "./CpsBase.sol";

/// @notice Launchpad trades (helperV3: the launchpad helper; the curve's token manager comes from it).
///         Slippage here bounds how far the curve moved since the caller read it. On a constant-product
///         curve a move of d (as a share of offers or funds) costs a trade at most 1 − (1 − d)² of its
///         output, so Dravolk passes d = 1 − sqrt(1 − s) for a slippage s: the trade then gets at least
///         its quote less s.
abstract contract CpsCurve is CpsBase {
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
    ///         contract and is the caller or in the caller's batch group), sells the sum, and pays every
    ///         account its share of the proceeds less its active fee (isBuy must be false). Slippage as
    ///         fourMemeSell. The sum must be a multiple of 1e9 units.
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
