// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

/// @title SafeTransfer
/// @notice ERC-20 calls that accept tokens returning nothing (USDT-style) and fail loudly otherwise,
///         and native-coin sends that revert when the receiver refuses.
library SafeTransfer {
    /// @dev A failing token's own revert reason is passed on.
    function safeTransfer(address token, address to, uint256 value) internal {
        (bool ok, bytes memory data) = token.call(abi.encodeWithSelector(0xa9059cbb, to, value));
        if (!ok) _bubble(data);
        require(_returnedTrue(data) && token.code.length > 0, "token transfer failed");
    }

    function safeTransferFrom(address token, address from, address to, uint256 value) internal {
        (bool ok, bytes memory data) = token.call(abi.encodeWithSelector(0x23b872dd, from, to, value));
        if (!ok) _bubble(data);
        require(_returnedTrue(data) && token.code.length > 0, "token transferFrom failed");
    }

    /// @notice Sets an allowance, first clearing it when the token refuses a change from non-zero.
    function forceApprove(address token, address spender, uint256 value) internal {
        (bool ok, bytes memory data) = token.call(abi.encodeWithSelector(0x095ea7b3, spender, value));
        if (ok && _returnedTrue(data) && token.code.length > 0) return;
        (ok, data) = token.call(abi.encodeWithSelector(0x095ea7b3, spender, 0));
        require(ok && _returnedTrue(data), "token approve failed");
        (ok, data) = token.call(abi.encodeWithSelector(0x095ea7b3, spender, value));
        require(ok && _returnedTrue(data) && token.code.length > 0, "token approve failed");
    }

    function sendNative(address to, uint256 value) internal {
        (bool ok, bytes memory data) = to.call{value: value}("");
        if (!ok) _bubble(data);
    }

    function _bubble(bytes memory data) private pure {
        if (data.length > 0) {
            assembly {
                revert(add(data, 32), mload(data))
            }
        }
        revert("transfer failed");
    }

    function _returnedTrue(bytes memory data) private pure returns (bool) {
        return data.length == 0 || (data.length >= 32 && abi.decode(data, (bool)));
    }
}
