// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

/// @title L1FeeOracle
/// @notice A stand-in for the OP-Stack gas price oracle predeploy (0x420000000000000000000000000000000000000F)
///         for local chains. It prices the layer-1 data of a transaction the way the Fjord oracle does,
///         with fixed fee parameters given at deployment (immutables, so the runtime code can be copied to
///         the predeploy address).
contract L1FeeOracle {
    uint256 public constant DECIMALS = 6;
    int256 private constant COST_INTERCEPT = -42_585_600;
    uint256 private constant COST_FASTLZ_COEF = 836_500;
    uint256 private constant MIN_TRANSACTION_SIZE = 100;

    uint256 public immutable l1BaseFee;
    uint256 public immutable blobBaseFee;
    uint32 public immutable baseFeeScalar;
    uint32 public immutable blobBaseFeeScalar;

    constructor(uint256 l1BaseFee_, uint256 blobBaseFee_, uint32 baseFeeScalar_, uint32 blobBaseFeeScalar_) {
        l1BaseFee = l1BaseFee_;
        blobBaseFee = blobBaseFee_;
        baseFeeScalar = baseFeeScalar_;
        blobBaseFeeScalar = blobBaseFeeScalar_;
    }

    /// @notice Upper bound of the layer-1 fee, in wei, of a transaction whose unsigned RLP encoding is
    ///         `_unsignedTxSize` bytes long (68 bytes are added for the signature and the length prefix).
    function getL1FeeUpperBound(uint256 _unsignedTxSize) external view returns (uint256) {
        uint256 txSize = _unsignedTxSize + 68;
        uint256 flzUpperBound = txSize + txSize / 255 + 16;
        return _l1Cost(flzUpperBound);
    }

    function gasPrice() external view returns (uint256) {
        return block.basefee;
    }

    function baseFee() external view returns (uint256) {
        return block.basefee;
    }

    function decimals() external pure returns (uint256) {
        return DECIMALS;
    }

    function isFjord() external pure returns (bool) {
        return true;
    }

    function _l1Cost(uint256 fastLzSize) internal view returns (uint256) {
        uint256 feeScaled = uint256(baseFeeScalar) * 16 * l1BaseFee + uint256(blobBaseFeeScalar) * blobBaseFee;
        int256 cost = COST_INTERCEPT + int256(COST_FASTLZ_COEF * fastLzSize);
        uint256 minSize = MIN_TRANSACTION_SIZE * 1e6;
        uint256 estimatedSize = cost < int256(minSize) ? minSize : uint256(cost);
        return (estimatedSize * feeScaled) / (10 ** (DECIMALS * 2));
    }
}
