// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {FullMath} from "../lib/FullMath.sol";
import {SafeTransfer} from "../lib/SafeTransfer.sol";
import {IERC20, IWETH} from "../interfaces/IERC20.sol";

/// @title V2Pair
/// @notice A constant-product pair in the Uniswap V2 shape with a 0.25 % swap fee (PancakeSwap's):
///         balance0·balance1 after a swap, with 0.25 % of each input left out, must not fall below
///         reserve0·reserve1. The liquidity token is not transferable (liquidity is only added).
contract V2Pair {
    uint256 public constant MINIMUM_LIQUIDITY = 1000;

    address public immutable factory;
    address public token0;
    address public token1;

    uint112 private reserve0;
    uint112 private reserve1;
    uint32 private blockTimestampLast;

    uint256 public totalSupply;
    mapping(address => uint256) public balanceOf;

    uint256 private unlocked = 1;

    event Mint(address indexed sender, uint256 amount0, uint256 amount1);
    event Swap(
        address indexed sender,
        uint256 amount0In,
        uint256 amount1In,
        uint256 amount0Out,
        uint256 amount1Out,
        address indexed to
    );
    event Sync(uint112 reserve0, uint112 reserve1);
    event Transfer(address indexed from, address indexed to, uint256 value);

    modifier lock() {
        require(unlocked == 1, "V2: LOCKED");
        unlocked = 0;
        _;
        unlocked = 1;
    }

    constructor() {
        factory = msg.sender;
    }

    function initialize(address token0_, address token1_) external {
        require(msg.sender == factory, "V2: FORBIDDEN");
        token0 = token0_;
        token1 = token1_;
    }

    function getReserves() public view returns (uint112, uint112, uint32) {
        return (reserve0, reserve1, blockTimestampLast);
    }

    function mint(address to) external lock returns (uint256 liquidity) {
        (uint112 r0, uint112 r1,) = getReserves();
        uint256 balance0 = IERC20(token0).balanceOf(address(this));
        uint256 balance1 = IERC20(token1).balanceOf(address(this));
        uint256 amount0 = balance0 - r0;
        uint256 amount1 = balance1 - r1;
        if (totalSupply == 0) {
            liquidity = FullMath.sqrt(amount0 * amount1) - MINIMUM_LIQUIDITY;
            _mintLiquidity(address(0), MINIMUM_LIQUIDITY);
        } else {
            uint256 l0 = amount0 * totalSupply / r0;
            uint256 l1 = amount1 * totalSupply / r1;
            liquidity = l0 < l1 ? l0 : l1;
        }
        require(liquidity > 0, "V2: INSUFFICIENT_LIQUIDITY_MINTED");
        _mintLiquidity(to, liquidity);
        _update(balance0, balance1);
        emit Mint(msg.sender, amount0, amount1);
    }

    function swap(uint256 amount0Out, uint256 amount1Out, address to, bytes calldata) external lock {
        require(amount0Out > 0 || amount1Out > 0, "V2: INSUFFICIENT_OUTPUT_AMOUNT");
        (uint112 r0, uint112 r1,) = getReserves();
        require(amount0Out < r0 && amount1Out < r1, "V2: INSUFFICIENT_LIQUIDITY");
        uint256 balance0;
        uint256 balance1;
        {
            address t0 = token0;
            address t1 = token1;
            require(to != t0 && to != t1, "V2: INVALID_TO");
            if (amount0Out > 0) SafeTransfer.safeTransfer(t0, to, amount0Out);
            if (amount1Out > 0) SafeTransfer.safeTransfer(t1, to, amount1Out);
            balance0 = IERC20(t0).balanceOf(address(this));
            balance1 = IERC20(t1).balanceOf(address(this));
        }
        uint256 amount0In = balance0 > r0 - amount0Out ? balance0 - (r0 - amount0Out) : 0;
        uint256 amount1In = balance1 > r1 - amount1Out ? balance1 - (r1 - amount1Out) : 0;
        require(amount0In > 0 || amount1In > 0, "V2: INSUFFICIENT_INPUT_AMOUNT");
        {
            uint256 adjusted0 = balance0 * 10000 - amount0In * 25;
            uint256 adjusted1 = balance1 * 10000 - amount1In * 25;
            require(adjusted0 * adjusted1 >= uint256(r0) * r1 * 1e8, "V2: K");
        }
        _update(balance0, balance1);
        emit Swap(msg.sender, amount0In, amount1In, amount0Out, amount1Out, to);
    }

    function skim(address to) external lock {
        SafeTransfer.safeTransfer(token0, to, IERC20(token0).balanceOf(address(this)) - reserve0);
        SafeTransfer.safeTransfer(token1, to, IERC20(token1).balanceOf(address(this)) - reserve1);
    }

    function sync() external lock {
        _update(IERC20(token0).balanceOf(address(this)), IERC20(token1).balanceOf(address(this)));
    }

    function _mintLiquidity(address to, uint256 value) private {
        totalSupply += value;
        balanceOf[to] += value;
        emit Transfer(address(0), to, value);
    }

    function _update(uint256 balance0, uint256 balance1) private {
        require(balance0 <= type(uint112).max && balance1 <= type(uint112).max, "V2: OVERFLOW");
        reserve0 = uint112(balance0);
        reserve1 = uint112(balance1);
        blockTimestampLast = uint32(block.timestamp);
        emit Sync(reserve0, reserve1);
    }
}

/// @title V2Factory
/// @notice Creates one V2Pair per token pair, by CREATE2 with salt keccak256(token0, token1).
contract V2Factory {
    mapping(address => mapping(address => address)) public getPair;
    address[] public allPairs;

    event PairCreated(address indexed token0, address indexed token1, address pair, uint256);

    function allPairsLength() external view returns (uint256) {
        return allPairs.length;
    }

    /// @notice keccak256 of the pair's creation code, for off-chain address derivation.
    function INIT_CODE_PAIR_HASH() external pure returns (bytes32) {
        return keccak256(type(V2Pair).creationCode);
    }

    function createPair(address tokenA, address tokenB) external returns (address pair) {
        require(tokenA != tokenB, "V2: IDENTICAL_ADDRESSES");
        (address token0, address token1) = tokenA < tokenB ? (tokenA, tokenB) : (tokenB, tokenA);
        require(token0 != address(0), "V2: ZERO_ADDRESS");
        require(getPair[token0][token1] == address(0), "V2: PAIR_EXISTS");
        pair = address(new V2Pair{salt: keccak256(abi.encodePacked(token0, token1))}());
        V2Pair(pair).initialize(token0, token1);
        getPair[token0][token1] = pair;
        getPair[token1][token0] = pair;
        allPairs.push(pair);
        emit PairCreated(token0, token1, pair, allPairs.length);
    }
}

/// @title V2Router
/// @notice The swap and add-liquidity entry points of a PancakeSwap-style router (0.25 % fee):
///         amountOut = amountIn·9975·reserveOut / (reserveIn·10000 + amountIn·9975).
contract V2Router {
    address public immutable factory;
    address public immutable WETH;

    modifier ensure(uint256 deadline) {
        require(deadline >= block.timestamp, "V2Router: EXPIRED");
        _;
    }

    constructor(address factory_, address weth_) {
        factory = factory_;
        WETH = weth_;
    }

    receive() external payable {
        require(msg.sender == WETH, "V2Router: only WETH sends native coin");
    }

    // ---- liquidity ----

    function addLiquidity(
        address tokenA,
        address tokenB,
        uint256 amountADesired,
        uint256 amountBDesired,
        uint256 amountAMin,
        uint256 amountBMin,
        address to,
        uint256 deadline
    ) external ensure(deadline) returns (uint256 amountA, uint256 amountB, uint256 liquidity) {
        (amountA, amountB) = _addLiquidity(tokenA, tokenB, amountADesired, amountBDesired, amountAMin, amountBMin);
        address pair = V2Factory(factory).getPair(tokenA, tokenB);
        SafeTransfer.safeTransferFrom(tokenA, msg.sender, pair, amountA);
        SafeTransfer.safeTransferFrom(tokenB, msg.sender, pair, amountB);
        liquidity = V2Pair(pair).mint(to);
    }

    function addLiquidityETH(
        address token,
        uint256 amountTokenDesired,
        uint256 amountTokenMin,
        uint256 amountETHMin,
        address to,
        uint256 deadline
    ) external payable ensure(deadline) returns (uint256 amountToken, uint256 amountETH, uint256 liquidity) {
        (amountToken, amountETH) =
            _addLiquidity(token, WETH, amountTokenDesired, msg.value, amountTokenMin, amountETHMin);
        address pair = V2Factory(factory).getPair(token, WETH);
        SafeTransfer.safeTransferFrom(token, msg.sender, pair, amountToken);
        IWETH(WETH).deposit{value: amountETH}();
        SafeTransfer.safeTransfer(WETH, pair, amountETH);
        liquidity = V2Pair(pair).mint(to);
        if (msg.value > amountETH) SafeTransfer.sendNative(msg.sender, msg.value - amountETH);
    }

    function _addLiquidity(
        address tokenA,
        address tokenB,
        uint256 amountADesired,
        uint256 amountBDesired,
        uint256 amountAMin,
        uint256 amountBMin
    ) private returns (uint256 amountA, uint256 amountB) {
        if (V2Factory(factory).getPair(tokenA, tokenB) == address(0)) {
            V2Factory(factory).createPair(tokenA, tokenB);
        }
        (uint256 reserveA, uint256 reserveB) = getReserves(tokenA, tokenB);
        if (reserveA == 0 && reserveB == 0) {
            return (amountADesired, amountBDesired);
        }
        uint256 amountBOptimal = quote(amountADesired, reserveA, reserveB);
        if (amountBOptimal <= amountBDesired) {
            require(amountBOptimal >= amountBMin, "V2Router: INSUFFICIENT_B_AMOUNT");
            return (amountADesired, amountBOptimal);
        }
        uint256 amountAOptimal = quote(amountBDesired, reserveB, reserveA);
        require(amountAOptimal <= amountADesired && amountAOptimal >= amountAMin, "V2Router: INSUFFICIENT_A_AMOUNT");
        return (amountAOptimal, amountBDesired);
    }

    // ---- pricing ----

    function getReserves(address tokenA, address tokenB) public view returns (uint256 reserveA, uint256 reserveB) {
        address pair = V2Factory(factory).getPair(tokenA, tokenB);
        require(pair != address(0), "V2Router: NO_PAIR");
        (uint112 r0, uint112 r1,) = V2Pair(pair).getReserves();
        (reserveA, reserveB) = tokenA < tokenB ? (uint256(r0), uint256(r1)) : (uint256(r1), uint256(r0));
    }

    function quote(uint256 amountA, uint256 reserveA, uint256 reserveB) public pure returns (uint256) {
        require(amountA > 0, "V2Router: INSUFFICIENT_AMOUNT");
        require(reserveA > 0 && reserveB > 0, "V2Router: INSUFFICIENT_LIQUIDITY");
        return amountA * reserveB / reserveA;
    }

    function getAmountOut(uint256 amountIn, uint256 reserveIn, uint256 reserveOut) public pure returns (uint256) {
        require(amountIn > 0, "V2Router: INSUFFICIENT_INPUT_AMOUNT");
        require(reserveIn > 0 && reserveOut > 0, "V2Router: INSUFFICIENT_LIQUIDITY");
        uint256 amountInWithFee = amountIn * 9975;
        return amountInWithFee * reserveOut / (reserveIn * 10000 + amountInWithFee);
    }

    function getAmountsOut(uint256 amountIn, address[] memory path) public view returns (uint256[] memory amounts) {
        require(path.length >= 2, "V2Router: INVALID_PATH");
        amounts = new uint256[](path.length);
        amounts[0] = amountIn;
        for (uint256 i = 0; i < path.length - 1; i++) {
            (uint256 reserveIn, uint256 reserveOut) = getReserves(path[i], path[i + 1]);
            amounts[i + 1] = getAmountOut(amounts[i], reserveIn, reserveOut);
        }
    }

    // ---- swaps ----

    function swapExactTokensForTokens(
        uint256 amountIn,
        uint256 amountOutMin,
        address[] calldata path,
        address to,
        uint256 deadline
    ) external ensure(deadline) returns (uint256[] memory amounts) {
        amounts = getAmountsOut(amountIn, path);
        require(amounts[amounts.length - 1] >= amountOutMin, "V2Router: INSUFFICIENT_OUTPUT_AMOUNT");
        SafeTransfer.safeTransferFrom(path[0], msg.sender, V2Factory(factory).getPair(path[0], path[1]), amounts[0]);
        _swap(amounts, path, to);
    }

    function swapExactETHForTokens(uint256 amountOutMin, address[] calldata path, address to, uint256 deadline)
        external
        payable
        ensure(deadline)
        returns (uint256[] memory amounts)
    {
        require(path[0] == WETH, "V2Router: INVALID_PATH");
        amounts = getAmountsOut(msg.value, path);
        require(amounts[amounts.length - 1] >= amountOutMin, "V2Router: INSUFFICIENT_OUTPUT_AMOUNT");
        IWETH(WETH).deposit{value: amounts[0]}();
        SafeTransfer.safeTransfer(WETH, V2Factory(factory).getPair(path[0], path[1]), amounts[0]);
        _swap(amounts, path, to);
    }

    function swapExactTokensForETH(
        uint256 amountIn,
        uint256 amountOutMin,
        address[] calldata path,
        address to,
        uint256 deadline
    ) external ensure(deadline) returns (uint256[] memory amounts) {
        require(path[path.length - 1] == WETH, "V2Router: INVALID_PATH");
        amounts = getAmountsOut(amountIn, path);
        require(amounts[amounts.length - 1] >= amountOutMin, "V2Router: INSUFFICIENT_OUTPUT_AMOUNT");
        SafeTransfer.safeTransferFrom(path[0], msg.sender, V2Factory(factory).getPair(path[0], path[1]), amounts[0]);
        _swap(amounts, path, address(this));
        IWETH(WETH).withdraw(amounts[amounts.length - 1]);
        SafeTransfer.sendNative(to, amounts[amounts.length - 1]);
    }

    function swapExactTokensForTokensSupportingFeeOnTransferTokens(
        uint256 amountIn,
        uint256 amountOutMin,
        address[] calldata path,
        address to,
        uint256 deadline
    ) external ensure(deadline) {
        SafeTransfer.safeTransferFrom(path[0], msg.sender, V2Factory(factory).getPair(path[0], path[1]), amountIn);
        uint256 before = IERC20(path[path.length - 1]).balanceOf(to);
        _swapSupportingFeeOnTransfer(path, to);
        require(
            IERC20(path[path.length - 1]).balanceOf(to) - before >= amountOutMin, "V2Router: INSUFFICIENT_OUTPUT_AMOUNT"
        );
    }

    function swapExactETHForTokensSupportingFeeOnTransferTokens(
        uint256 amountOutMin,
        address[] calldata path,
        address to,
        uint256 deadline
    ) external payable ensure(deadline) {
        require(path[0] == WETH, "V2Router: INVALID_PATH");
        IWETH(WETH).deposit{value: msg.value}();
        SafeTransfer.safeTransfer(WETH, V2Factory(factory).getPair(path[0], path[1]), msg.value);
        uint256 before = IERC20(path[path.length - 1]).balanceOf(to);
        _swapSupportingFeeOnTransfer(path, to);
        require(
            IERC20(path[path.length - 1]).balanceOf(to) - before >= amountOutMin, "V2Router: INSUFFICIENT_OUTPUT_AMOUNT"
        );
    }

    function swapExactTokensForETHSupportingFeeOnTransferTokens(
        uint256 amountIn,
        uint256 amountOutMin,
        address[] calldata path,
        address to,
        uint256 deadline
    ) external ensure(deadline) {
        require(path[path.length - 1] == WETH, "V2Router: INVALID_PATH");
        SafeTransfer.safeTransferFrom(path[0], msg.sender, V2Factory(factory).getPair(path[0], path[1]), amountIn);
        _swapSupportingFeeOnTransfer(path, address(this));
        uint256 amountOut = IERC20(WETH).balanceOf(address(this));
        require(amountOut >= amountOutMin, "V2Router: INSUFFICIENT_OUTPUT_AMOUNT");
        IWETH(WETH).withdraw(amountOut);
        SafeTransfer.sendNative(to, amountOut);
    }

    function _swap(uint256[] memory amounts, address[] memory path, address to) private {
        for (uint256 i = 0; i < path.length - 1; i++) {
            (address input, address output) = (path[i], path[i + 1]);
            uint256 amountOut = amounts[i + 1];
            (uint256 amount0Out, uint256 amount1Out) = input < output ? (uint256(0), amountOut) : (amountOut, uint256(0));
            address dest = i < path.length - 2 ? V2Factory(factory).getPair(output, path[i + 2]) : to;
            V2Pair(V2Factory(factory).getPair(input, output)).swap(amount0Out, amount1Out, dest, new bytes(0));
        }
    }

    function _swapSupportingFeeOnTransfer(address[] memory path, address to) private {
        for (uint256 i = 0; i < path.length - 1; i++) {
            address dest = i < path.length - 2 ? V2Factory(factory).getPair(path[i + 1], path[i + 2]) : to;
            _swapHop(path[i], path[i + 1], dest);
        }
    }

    /// @dev Swaps what the pair of (input, output) received beyond its reserve, sending the output to `to`.
    function _swapHop(address input, address output, address to) private {
        V2Pair pair = V2Pair(V2Factory(factory).getPair(input, output));
        (uint112 r0, uint112 r1,) = pair.getReserves();
        (uint256 reserveIn, uint256 reserveOut) = input < output ? (uint256(r0), uint256(r1)) : (uint256(r1), uint256(r0));
        uint256 amountOut = getAmountOut(IERC20(input).balanceOf(address(pair)) - reserveIn, reserveIn, reserveOut);
        (uint256 amount0Out, uint256 amount1Out) = input < output ? (uint256(0), amountOut) : (amountOut, uint256(0));
        pair.swap(amount0Out, amount1Out, to, new bytes(0));
    }
}
