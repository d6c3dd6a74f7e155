// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

/// @notice The launchpad helper: a read-only view of the bonding curves of the launchpad's tokens.
interface IFourMemeHelper {
    function getTokenInfo(address token)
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
        );

    function tryBuy(address token, uint256 amount, uint256 funds)
        external
        view
        returns (
            address tokenManager,
            address quote,
            uint256 estimatedAmount,
            uint256 estimatedCost,
            uint256 estimatedFee,
            uint256 amountMsgValue,
            uint256 amountApproval,
            uint256 amountFunds
        );

    function trySell(address token, uint256 amount)
        external
        view
        returns (address tokenManager, address quote, uint256 funds, uint256 fee);
}

/// @notice The launchpad's token manager: creates tokens and trades them on their bonding curve.
interface IFourMemeManager {
    /// @notice Buys as many tokens as `funds` (fee included) pays for, for `to`. Native-quoted tokens
    ///         take `funds` as msg.value; token-quoted ones pull `funds` of the quote token from the caller.
    ///         Unused funds go back to the caller.
    function buyTokenAMAP(address token, address to, uint256 funds, uint256 minAmount) external payable;

    /// @notice Sells `amount` tokens of `from` (pulled with from's allowance to the manager) and pays the
    ///         proceeds, less the trading fee, to `to`. Allowed when the caller is `from` or when `from`
    ///         signed the transaction (tx.origin).
    function sellToken(address token, address from, uint256 amount, uint256 minFunds, address to) external;

    function createToken(bytes calldata code, bytes calldata poolsCode) external payable;
}
