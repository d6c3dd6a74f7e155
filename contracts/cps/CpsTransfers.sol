// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {SafeTransfer} from "../lib/SafeTransfer.sol";
import {IERC20} from "../interfaces/IERC20.sol";
import {CpsBase} from "./CpsBase.sol";

/// @notice Multi-transfers and the owner's withdrawals.
abstract contract CpsTransfers is CpsBase {
    modifier onlyOwner() {
        require(msg.sender == owner, "Cps: only the owner");
        _;
    }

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
    ///         account its amount; the amounts must add up to totalAmount. What arrives is measured: a token
    ///         that keeps part of a transfer (fee-on-transfer) is refused ("Cps: token keeps a transfer
    ///         fee"), so nothing is ever paid out of this contract's own balance.
    function transferToken(address token, uint256 totalAmount, CPSSwapAccount[] calldata accounts) external nonReentrant {
        uint256 total;
        for (uint256 i = 0; i < accounts.length; i++) {
            total += accounts[i].amount;
        }
        require(total == totalAmount, "Cps: amounts differ");
        require(_pull(token, msg.sender, totalAmount) == totalAmount, "Cps: token keeps a transfer fee");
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
}
