// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

/// @title FullMath
/// @notice 512-bit intermediate multiplication and division (a·b/d without overflow of a·b),
///         and an integer square root. The mulDiv algorithm is the well-known one by Remco Bloemen.
library FullMath {
    /// @notice floor(a·b / denominator); reverts when the result does not fit 256 bits or denominator is 0.
    function mulDiv(uint256 a, uint256 b, uint256 denominator) internal pure returns (uint256 result) {
        unchecked {
            uint256 prod0;
            uint256 prod1;
            assembly {
                let mm := mulmod(a, b, not(0))
                prod0 := mul(a, b)
                prod1 := sub(sub(mm, prod0), lt(mm, prod0))
            }
            if (prod1 == 0) {
                require(denominator > 0, "mulDiv: division by zero");
                assembly {
                    result := div(prod0, denominator)
                }
                return result;
            }
            require(denominator > prod1, "mulDiv: overflow");
            uint256 remainder;
            assembly {
                remainder := mulmod(a, b, denominator)
                prod1 := sub(prod1, gt(remainder, prod0))
                prod0 := sub(prod0, remainder)
            }
            uint256 twos = denominator & (~denominator + 1);
            assembly {
                denominator := div(denominator, twos)
                prod0 := div(prod0, twos)
                twos := add(div(sub(0, twos), twos), 1)
            }
            prod0 |= prod1 * twos;
            uint256 inv = (3 * denominator) ^ 2;
            inv *= 2 - denominator * inv;
            inv *= 2 - denominator * inv;
            inv *= 2 - denominator * inv;
            inv *= 2 - denominator * inv;
            inv *= 2 - denominator * inv;
            inv *= 2 - denominator * inv;
            result = prod0 * inv;
        }
    }

    /// @notice ceil(a·b / denominator).
    function mulDivRoundingUp(uint256 a, uint256 b, uint256 denominator) internal pure returns (uint256 result) {
        result = mulDiv(a, b, denominator);
        if (mulmod(a, b, denominator) > 0) {
            result += 1;
        }
    }

    /// @notice ceil(a / b).
    function divUp(uint256 a, uint256 b) internal pure returns (uint256) {
        return a == 0 ? 0 : (a - 1) / b + 1;
    }

    /// @notice floor(sqrt(x)).
    function sqrt(uint256 x) internal pure returns (uint256 z) {
        if (x == 0) return 0;
        // initial estimate 2^ceil(bits/2) is above the root, then Newton steps downwards
        uint256 xx = x;
        uint256 r = 1;
        if (xx >= 1 << 128) { xx >>= 128; r <<= 64; }
        if (xx >= 1 << 64) { xx >>= 64; r <<= 32; }
        if (xx >= 1 << 32) { xx >>= 32; r <<= 16; }
        if (xx >= 1 << 16) { xx >>= 16; r <<= 8; }
        if (xx >= 1 << 8) { xx >>= 8; r <<= 4; }
        if (xx >= 1 << 4) { xx >>= 4; r <<= 2; }
        if (xx >= 1 << 2) { r <<= 1; }
        z = r << 1;
        uint256 y = (z + x / z) >> 1;
        while (y < z) {
            z = y;
            y = (z + x / z) >> 1;
        }
    }
}
