// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {FullMath} from "../lib/FullMath.sol";
import {SafeTransfer} from "../lib/SafeTransfer.sol";
import {IERC20} from "../interfaces/IERC20.sol";
import {IV3SwapCallback} from "../interfaces/IV3.sol";

/// @title V3Math
/// @notice Uniswap V3's price arithmetic for one range of liquidity (sqrt prices in Q64.96).
library V3Math {
    uint256 internal constant Q96 = 1 << 96;
    uint160 internal constant MIN_SQRT_RATIO = 4295128739;
    uint160 internal constant MAX_SQRT_RATIO = 1461446703485210103287273052203988822378723970342;
    int24 internal constant MAX_TICK = 887272;
    /// @dev log2(1.0001) in 64.64 fixed point
    int256 private constant LOG2_TICK_BASE_X64 = 2661169563308230;

    /// @notice The price after adding `amount` of token0 (price goes down), rounded up.
    function nextSqrtPriceFromAmount0(uint160 sqrtP, uint256 liquidity, uint256 amount) internal pure returns (uint160) {
        if (amount == 0) return sqrtP;
        uint256 numerator1 = liquidity << 96;
        if (amount <= type(uint256).max / sqrtP) {
            uint256 product = amount * sqrtP;
            if (numerator1 <= type(uint256).max - product) {
                return uint160(FullMath.mulDivRoundingUp(numerator1, sqrtP, numerator1 + product));
            }
        }
        return uint160(FullMath.divUp(numerator1, numerator1 / sqrtP + amount));
    }

    /// @notice The price after adding `amount` of token1 (price goes up), rounded down.
    function nextSqrtPriceFromAmount1(uint160 sqrtP, uint256 liquidity, uint256 amount) internal pure returns (uint160) {
        uint256 quotient = FullMath.mulDiv(amount, Q96, liquidity);
        uint256 next = uint256(sqrtP) + quotient;
        require(next <= type(uint160).max, "V3: price overflow");
        return uint160(next);
    }

    /// @notice token0 between two prices: L·(√b − √a)/(√a·√b).
    function amount0Delta(uint160 sqrtA, uint160 sqrtB, uint256 liquidity, bool roundUp) internal pure returns (uint256) {
        if (sqrtA > sqrtB) (sqrtA, sqrtB) = (sqrtB, sqrtA);
        uint256 numerator1 = liquidity << 96;
        uint256 numerator2 = sqrtB - sqrtA;
        return roundUp
            ? FullMath.divUp(FullMath.mulDivRoundingUp(numerator1, numerator2, sqrtB), sqrtA)
            : FullMath.mulDiv(numerator1, numerator2, sqrtB) / sqrtA;
    }

    /// @notice token1 between two prices: L·(√b − √a).
    function amount1Delta(uint160 sqrtA, uint160 sqrtB, uint256 liquidity, bool roundUp) internal pure returns (uint256) {
        if (sqrtA > sqrtB) (sqrtA, sqrtB) = (sqrtB, sqrtA);
        return roundUp
            ? FullMath.mulDivRoundingUp(liquidity, sqrtB - sqrtA, Q96)
            : FullMath.mulDiv(liquidity, sqrtB - sqrtA, Q96);
    }

    /// @notice The tick of a price: floor(log_1.0001(price)), from a 40-bit binary logarithm.
    function tickAt(uint160 sqrtP) internal pure returns (int24) {
        uint256 x = sqrtP;
        uint256 msb = 0;
        for (uint256 step = 128; step > 0; step >>= 1) {
            if (x >= (uint256(1) << (msb + step))) msb += step;
        }
        int256 log2 = (int256(msb) - 96) << 64;
        uint256 r = msb >= 127 ? x >> (msb - 127) : x << (127 - msb);
        for (uint256 i = 0; i < 40; i++) {
            r = (r * r) >> 127;
            uint256 f = r >> 128;
            log2 += int256(f << (63 - i));
            r >>= f;
        }
        int256 num = log2 * 2;
        int256 tick = num / LOG2_TICK_BASE_X64;
        if (num < 0 && num % LOG2_TICK_BASE_X64 != 0) tick -= 1;
        if (tick > MAX_TICK) tick = MAX_TICK;
        if (tick < -MAX_TICK) tick = -MAX_TICK;
        return int24(tick);
    }
}

/// @title V3Pool
/// @notice A V3-style pool with one range of liquidity over all prices: its price moves exactly as a
///         Uniswap V3 pool's does while no tick is crossed (virtual reserves x = L/√P, y = L·√P, x·y = L²),
///         and those virtual reserves are the real ones. Swaps follow the Uniswap V3 interface and the
///         uniswapV3SwapCallback pattern: the output is sent first, the callback pays the input.
///         Only exact-input swaps (amountSpecified > 0) are supported. The swap fee (fee/1e6 of the input)
///         stays in the pool outside the liquidity, as uncollected fees do in Uniswap V3.
///         Liquidity is added with addLiquidity (pulled from the caller) and cannot be removed.
contract V3Pool {
    struct Slot0 {
        uint160 sqrtPriceX96;
        int24 tick;
        uint16 observationIndex;
        uint16 observationCardinality;
        uint16 observationCardinalityNext;
        uint8 feeProtocol;
        bool unlocked;
    }

    address public immutable factory;
    address public immutable token0;
    address public immutable token1;
    uint24 public immutable fee;
    int24 public immutable tickSpacing;

    Slot0 public slot0;
    uint128 public liquidity;

    event Initialize(uint160 sqrtPriceX96, int24 tick);
    event Mint(address indexed sender, uint128 amount, uint256 amount0, uint256 amount1);
    event Swap(
        address indexed sender,
        address indexed recipient,
        int256 amount0,
        int256 amount1,
        uint160 sqrtPriceX96,
        uint128 liquidity,
        int24 tick
    );

    constructor() {
        (factory, token0, token1, fee, tickSpacing) = V3Factory(msg.sender).parameters();
    }

    /// @notice The virtual (= real, without collected fees) reserves at the current price.
    function getReserves() public view returns (uint256 reserve0, uint256 reserve1) {
        uint160 sqrtP = slot0.sqrtPriceX96;
        if (sqrtP == 0) return (0, 0);
        reserve0 = FullMath.mulDiv(liquidity, V3Math.Q96, sqrtP);
        reserve1 = FullMath.mulDiv(liquidity, sqrtP, V3Math.Q96);
    }

    /// @notice Adds liquidity from the caller. The first deposit sets the price to amount1/amount0;
    ///         later deposits take the largest amounts in the current ratio within the desired ones.
    function addLiquidity(uint256 amount0Desired, uint256 amount1Desired)
        external
        returns (uint128 added, uint256 amount0, uint256 amount1)
    {
        require(amount0Desired > 0 && amount1Desired > 0, "V3: zero amount");
        uint256 current = liquidity;
        if (current == 0) {
            require(amount1Desired / amount0Desired < (uint256(1) << 64), "V3: price out of range");
            uint256 sqrtP = FullMath.sqrt(FullMath.mulDiv(amount1Desired, uint256(1) << 192, amount0Desired));
            require(sqrtP > V3Math.MIN_SQRT_RATIO && sqrtP < V3Math.MAX_SQRT_RATIO, "V3: price out of range");
            uint256 l = FullMath.sqrt(amount0Desired * amount1Desired);
            require(l > 0 && l <= type(uint128).max, "V3: liquidity out of range");
            added = uint128(l);
            amount0 = FullMath.mulDivRoundingUp(l, V3Math.Q96, sqrtP);
            amount1 = FullMath.mulDivRoundingUp(l, sqrtP, V3Math.Q96);
            int24 tick = V3Math.tickAt(uint160(sqrtP));
            slot0 = Slot0(uint160(sqrtP), tick, 0, 1, 1, 0, true);
            emit Initialize(uint160(sqrtP), tick);
        } else {
            require(slot0.unlocked, "LOK");
            (uint256 r0, uint256 r1) = getReserves();
            uint256 l0 = FullMath.mulDiv(amount0Desired, current, r0);
            uint256 l1 = FullMath.mulDiv(amount1Desired, current, r1);
            uint256 l = l0 < l1 ? l0 : l1;
            require(l > 0 && current + l <= type(uint128).max, "V3: liquidity out of range");
            added = uint128(l);
            uint160 sqrtP = slot0.sqrtPriceX96;
            amount0 = FullMath.mulDivRoundingUp(l, V3Math.Q96, sqrtP);
            amount1 = FullMath.mulDivRoundingUp(l, sqrtP, V3Math.Q96);
        }
        liquidity = uint128(current + added);
        SafeTransfer.safeTransferFrom(token0, msg.sender, address(this), amount0);
        SafeTransfer.safeTransferFrom(token1, msg.sender, address(this), amount1);
        emit Mint(msg.sender, added, amount0, amount1);
    }

    /// @notice Swaps an exact input. The price stops at sqrtPriceLimitX96; the input is then only what
    ///         was needed to reach it (a partial fill, as in Uniswap V3).
    function swap(
        address recipient,
        bool zeroForOne,
        int256 amountSpecified,
        uint160 sqrtPriceLimitX96,
        bytes calldata data
    ) external returns (int256 amount0, int256 amount1) {
        require(amountSpecified != 0, "AS");
        require(amountSpecified > 0, "V3: exact output is not supported");
        Slot0 memory s = slot0;
        require(s.unlocked, "LOK");
        require(
            zeroForOne
                ? sqrtPriceLimitX96 < s.sqrtPriceX96 && sqrtPriceLimitX96 > V3Math.MIN_SQRT_RATIO
                : sqrtPriceLimitX96 > s.sqrtPriceX96 && sqrtPriceLimitX96 < V3Math.MAX_SQRT_RATIO,
            "SPL"
        );
        slot0.unlocked = false;

        uint160 next;
        uint256 amountIn;
        uint256 out;
        (next, amountIn, out) = _step(s.sqrtPriceX96, zeroForOne, uint256(amountSpecified), sqrtPriceLimitX96);
        (amount0, amount1) = zeroForOne ? (int256(amountIn), -int256(out)) : (-int256(out), int256(amountIn));
        int24 tick = V3Math.tickAt(next);
        slot0.sqrtPriceX96 = next;
        slot0.tick = tick;
        _settle(zeroForOne, recipient, amountIn, out, amount0, amount1, data);
        emit Swap(msg.sender, recipient, amount0, amount1, next, liquidity, tick);
        slot0.unlocked = true;
    }

    /// @dev The new price, the input used (fee included) and the output of an exact-input swap.
    function _step(uint160 sqrtP, bool zeroForOne, uint256 amountIn, uint160 limit)
        private
        view
        returns (uint160 next, uint256 used, uint256 out)
    {
        uint256 l = liquidity;
        uint256 net = FullMath.mulDiv(amountIn, 1e6 - fee, 1e6);
        used = amountIn;
        if (zeroForOne) {
            next = V3Math.nextSqrtPriceFromAmount0(sqrtP, l, net);
            if (next < limit) {
                next = limit;
                used = FullMath.mulDivRoundingUp(V3Math.amount0Delta(next, sqrtP, l, true), 1e6, 1e6 - fee);
            }
            out = V3Math.amount1Delta(next, sqrtP, l, false);
        } else {
            next = V3Math.nextSqrtPriceFromAmount1(sqrtP, l, net);
            if (next > limit) {
                next = limit;
                used = FullMath.mulDivRoundingUp(V3Math.amount1Delta(sqrtP, next, l, true), 1e6, 1e6 - fee);
            }
            out = V3Math.amount0Delta(sqrtP, next, l, false);
        }
    }

    /// @dev Sends the output, then lets the caller pay the input in the callback and checks it arrived.
    function _settle(
        bool zeroForOne,
        address recipient,
        uint256 amountIn,
        uint256 out,
        int256 amount0,
        int256 amount1,
        bytes calldata data
    ) private {
        (address tokenIn, address tokenOut) = zeroForOne ? (token0, token1) : (token1, token0);
        if (out > 0) SafeTransfer.safeTransfer(tokenOut, recipient, out);
        uint256 before = IERC20(tokenIn).balanceOf(address(this));
        IV3SwapCallback(msg.sender).uniswapV3SwapCallback(amount0, amount1, data);
        require(before + amountIn <= IERC20(tokenIn).balanceOf(address(this)), "IIA");
    }
}

/// @title V3Factory
/// @notice Creates one V3Pool per (token pair, fee tier) by CREATE2 with salt keccak256(token0, token1, fee).
///         Enabled fee tiers (fee in millionths → tick spacing): 100 → 1, 500 → 10, 2500 → 50, 3000 → 60,
///         10000 → 200; the owner may enable more.
contract V3Factory {
    struct Parameters {
        address factory;
        address token0;
        address token1;
        uint24 fee;
        int24 tickSpacing;
    }

    address public immutable owner;
    Parameters public parameters;
    mapping(uint24 => int24) public feeAmountTickSpacing;
    mapping(address => mapping(address => mapping(uint24 => address))) public getPool;

    event PoolCreated(address indexed token0, address indexed token1, uint24 indexed fee, int24 tickSpacing, address pool);
    event FeeAmountEnabled(uint24 indexed fee, int24 indexed tickSpacing);

    constructor() {
        owner = msg.sender;
        _enable(100, 1);
        _enable(500, 10);
        _enable(2500, 50);
        _enable(3000, 60);
        _enable(10000, 200);
    }

    function POOL_INIT_CODE_HASH() external pure returns (bytes32) {
        return keccak256(type(V3Pool).creationCode);
    }

    function createPool(address tokenA, address tokenB, uint24 fee) external returns (address pool) {
        require(tokenA != tokenB, "V3: identical tokens");
        (address token0, address token1) = tokenA < tokenB ? (tokenA, tokenB) : (tokenB, tokenA);
        require(token0 != address(0), "V3: zero address");
        int24 tickSpacing = feeAmountTickSpacing[fee];
        require(tickSpacing != 0, "V3: fee tier not enabled");
        require(getPool[token0][token1][fee] == address(0), "V3: pool exists");
        parameters = Parameters(address(this), token0, token1, fee, tickSpacing);
        pool = address(new V3Pool{salt: keccak256(abi.encode(token0, token1, fee))}());
        delete parameters;
        getPool[token0][token1][fee] = pool;
        getPool[token1][token0][fee] = pool;
        emit PoolCreated(token0, token1, fee, tickSpacing, pool);
    }

    function enableFeeAmount(uint24 fee, int24 tickSpacing) external {
        require(msg.sender == owner, "V3: only the owner");
        require(fee < 1e6 && tickSpacing > 0 && feeAmountTickSpacing[fee] == 0, "V3: bad fee tier");
        _enable(fee, tickSpacing);
    }

    function _enable(uint24 fee, int24 tickSpacing) private {
        feeAmountTickSpacing[fee] = tickSpacing;
        emit FeeAmountEnabled(fee, tickSpacing);
    }
}
