// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {CpsBase} from "./cps/CpsBase.sol";
import {CpsGroups} from "./cps/CpsGroups.sol";
import {CpsV2} from "./cps/CpsV2.sol";
import {CpsV3} from "./cps/CpsV3.sol";
import {CpsCurve} from "./cps/CpsCurve.sol";
import {CpsTransfers} from "./cps/CpsTransfers.sol";
import {CpsReader} from "./cps/CpsReader.sol";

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
///    The amount actually received counts: fee-on-transfer tokens trade; a multi-transfer of one is refused.
///  - Batch sells (swapTokenForEths, sellBatchV3, fourMemeBatchSell) also take the tokens of the listed
///    accounts, but only of an account that is the caller or that shares the caller's batch group. An
///    account joins a group with authorizeBatch, which needs the group key's signature naming that
///    account: the account consents by sending it, the group key by signing it. Nobody joins a group on
///    his own word, and the owner has no part in it. The group key can remove a member and void every
///    membership and unused signature at once; a signature admits once (see CpsGroups).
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
///    output; swapTokenForEthsMin for a batch); V3 trades bound it too in the ...Min functions, and the
///    pool's price move from its price at execution in the others (see calculateSqrtPriceLimit); launchpad
///    trades bound how far the curve moved since the caller read it (see CpsCurve).
///  - Venues: V2 through a Uniswap-V2-style router (factory(), getAmountOut, the fee-on-transfer swap
///    functions); V3 through a Uniswap-V3-style factory and pools (uniswapV3SwapCallback or
///    pancakeV3SwapCallback, one pool per path); the launchpad through its helper (getTokenInfo) and token
///    manager with the interface of interfaces/IFourMeme.sol (buyTokenAMAP for a recipient, sellToken on
///    behalf of the transaction's sender).
///  - Layout: the parts live in cps/ (CpsBase: shared state and payments; CpsGroups; CpsV2; CpsV3;
///    CpsCurve; CpsTransfers) and make this one contract; the read-only queries are CpsReader's code, which
///    this contract creates once and runs for every selector it does not know itself (fallback), so they
///    answer here as well.
contract Cps is CpsGroups, CpsV2, CpsV3, CpsCurve, CpsTransfers {
    /// @notice The code of the queries (CpsReader), run in this contract's context.
    address public immutable reader;

    constructor(address weth) CpsBase(weth) {
        reader = address(new CpsReader(weth));
    }

    /// @notice Accepts the native coin (from WETH, the launchpad, refunds, or anyone).
    receive() external payable {}

    /// @notice The queries (CpsReader): every other selector runs the reader's code here. They take no
    ///         value, and the reader has no function that writes.
    fallback() external {
        address code = reader;
        assembly {
            calldatacopy(0, 0, calldatasize())
            let ok := delegatecall(gas(), code, 0, calldatasize(), 0, 0)
            returndatacopy(0, 0, returndatasize())
            if iszero(ok) { revert(0, returndatasize()) }
            return(0, returndatasize())
        }
    }
}
