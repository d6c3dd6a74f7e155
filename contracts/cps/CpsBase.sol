// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {FullMath} from "../lib/FullMath.sol";
import {SafeTransfer} from "../lib/SafeTransfer.sol";
import {IERC20} from "../interfaces/IERC20.sol";
import {IV3Pool} from "../interfaces/IV3.sol";

/// @dev The first two words of a V3 pool's slot0 (sqrtPriceX96, tick), read so that forks with another
///      tail (PancakeSwap V3) decode too.
function readSlot0(address pool) view returns (uint160 sqrtPriceX96, int24 tick) {
    (bool ok, bytes memory ret) = pool.staticcall(abi.encodeWithSelector(IV3Pool.slot0.selector));
    require(ok && ret.length >= 64, "Cps: pool has no slot0");
    uint256 w0;
    int256 w1;
    assembly {
        w0 := mload(add(ret, 32))
        w1 := mload(add(ret, 64))
    }
    sqrtPriceX96 = uint160(w0);
    tick = int24(w1);
}

/// @notice The argument and result records of Cps, shared by its parts and by its reader.
abstract contract CpsTypes {
    struct CPSStableFeeInfo {
        uint256 amount;
        address receiver;
    }

    struct CPSActiveFeeInfo {
        int64 bps;
        uint256 minFee;
        uint256 maxFee;
        address receiver;
        bool isBuy;
    }

    struct CPSSwapAccount {
        address account;
        uint256 amount;
    }

    struct CPSWalletInfo {
        uint256 ethAmount;
        uint256 tokenAmount;
        bool tokenApproved;
    }

    struct CPSWalletAmount {
        uint256 ethBalance;
        uint256 baseTokenBalance;
        uint256 tokenBalance;
        bool approveSell;
        bool approveBuy;
    }

    struct CPSTokenInfo {
        string name;
        string symbol;
        uint8 decimals;
        uint256 totalSupply;
    }

    struct CPSWalletToken {
        uint256 ethAmount;
        uint256 tokenAmount;
        string name;
        string symbol;
        uint8 decimals;
        uint256 totalSupply;
        bool approved;
    }

    struct CPSPoolInfo {
        address pool;
        address token0;
        address token1;
        uint256 fee;
        uint256 amount0;
        uint256 amount1;
        uint256 price;
        uint8 decimals0;
        uint8 decimals1;
        uint256 token0Supply;
        uint256 token1Supply;
    }

    uint256 internal constant BPS = 10000;
    uint160 internal constant MIN_SQRT_RATIO = 4295128739;
    uint160 internal constant MAX_SQRT_RATIO = 1461446703485210103287273052203988822378723970342;
}

/// @notice What every part of Cps shares: the owner and WETH, the batch-group and swap state, the guard,
///         the events, and taking, paying and fee arithmetic.
abstract contract CpsBase is CpsTypes {
    /// @dev One pool of a V3 path.
    struct V3Leg {
        address tokenIn;
        uint24 tier;
        address tokenOut;
    }

    /// @notice The owner, who alone may withdraw what the contract holds.
    address public immutable owner;
    /// @notice The chain's wrapped native coin.
    address public immutable WETH;

    /// @dev account => the batch group it joined (zero: none).
    mapping(address => address) internal _batchGroup;
    /// @dev account => the epoch of its group when it joined; the membership holds while they agree.
    mapping(address => uint256) internal _memberEpoch;
    /// @notice group key => its epoch; the key raises it to void every membership and join signature.
    mapping(address => uint256) public batchGroupEpoch;
    /// @notice account => how many times it joined or left a group; a join signature names the next one.
    mapping(address => uint256) public batchJoinNonce;

    address internal transient _expectedPool;
    address internal transient _payToken;
    uint256 internal transient _payLimit;
    bool internal transient _quoting;
    bool internal transient _entered;

    /// @notice One trade (or one batch sell) by `account`; the zero address stands for the native coin.
    event Swap(address indexed account, address indexed tokenIn, address indexed tokenOut, uint256 amountIn, uint256 amountOut);
    /// @notice A service fee paid; currency zero is the native coin.
    event FeePaid(address indexed receiver, address indexed currency, uint256 amount);
    /// @notice `account` joined the batch group `group` (zero: it left its group, or was removed).
    event BatchGroupSet(address indexed account, address indexed group);
    /// @notice The group key `group` voided its memberships and join signatures; `epoch` is the new one.
    event BatchGroupVoided(address indexed group, uint256 epoch);
    /// @notice A multi-transfer; token zero is the native coin.
    event MultiTransfer(address indexed sender, address indexed token, uint256 totalAmount, uint256 count);

    modifier nonReentrant() {
        require(!_entered, "Cps: reentrant call");
        _entered = true;
        _;
        _entered = false;
    }

    constructor(address weth) {
        require(weth != address(0), "Cps: WETH address");
        owner = msg.sender;
        WETH = weth;
    }

    /// @dev The group whose member `account` is now (zero: none, or voided by the group key).
    function _groupOf(address account) internal view returns (address group) {
        group = _batchGroup[account];
        if (group != address(0) && _memberEpoch[account] != batchGroupEpoch[group]) group = address(0);
    }

    function _activeFee(CPSActiveFeeInfo memory f, uint256 amount) internal pure returns (uint256 fee) {
        require(f.bps >= 0, "Cps: negative fee rate");
        fee = FullMath.mulDiv(amount, uint256(uint64(f.bps)), BPS);
        if (fee > f.maxFee) fee = f.maxFee;
        else if (fee < f.minFee) fee = f.minFee;
    }

    function _payFee(address currency, address receiver, uint256 fee) internal {
        if (fee == 0) return;
        require(receiver != address(0), "Cps: no fee receiver");
        _send(currency, receiver, fee);
        emit FeePaid(receiver, currency, fee);
    }

    function _send(address currency, address to, uint256 amount) internal {
        if (amount == 0) return;
        if (currency == address(0)) SafeTransfer.sendNative(to, amount);
        else SafeTransfer.safeTransfer(currency, to, amount);
    }

    function _currencyBalance(address currency) internal view returns (uint256) {
        return currency == address(0) ? address(this).balance : IERC20(currency).balanceOf(address(this));
    }

    /// @dev Pulls `amount` from `from`; returns what arrived.
    function _pull(address token, address from, uint256 amount) internal returns (uint256) {
        uint256 before = IERC20(token).balanceOf(address(this));
        SafeTransfer.safeTransferFrom(token, from, address(this), amount);
        return IERC20(token).balanceOf(address(this)) - before;
    }

    /// @dev Pulls every account's amount; each account must be the caller or share the caller's group.
    function _pullAll(address token, CPSSwapAccount[] calldata accounts) internal returns (uint256[] memory got, uint256 total) {
        require(accounts.length > 0, "Cps: no accounts");
        address group = _groupOf(msg.sender);
        got = new uint256[](accounts.length);
        for (uint256 i = 0; i < accounts.length; i++) {
            address account = accounts[i].account;
            require(account == msg.sender || (group != address(0) && _groupOf(account) == group), "Cps: account not authorised");
            got[i] = _pull(token, account, accounts[i].amount);
            total += got[i];
        }
        require(total > 0, "Cps: zero amount");
    }

    /// @dev Pays each account its share of `out` (by what it put in), less its fee when `charge`.
    function _distribute(
        address currency,
        CPSSwapAccount[] calldata accounts,
        uint256[] memory got,
        uint256 total,
        uint256 out,
        CPSActiveFeeInfo memory f,
        bool charge
    ) internal {
        uint256 paid;
        uint256 fees;
        uint256 last = accounts.length - 1;
        for (uint256 i = 0; i <= last; i++) {
            uint256 share = i == last ? out - paid : FullMath.mulDiv(out, got[i], total);
            paid += share;
            uint256 fee = charge ? _activeFee(f, share) : 0;
            require(fee <= share, "Cps: fee exceeds the proceeds");
            fees += fee;
            _send(currency, accounts[i].account, share - fee);
        }
        if (charge) _payFee(currency, f.receiver, fees);
    }

    /// @dev Pays `out` held by this contract to the caller, less the fee when it comes from the output.
    function _deliver(address currency, uint256 out, CPSActiveFeeInfo calldata f) internal {
        uint256 outFee = f.isBuy ? 0 : _activeFee(f, out);
        require(outFee <= out, "Cps: fee exceeds the proceeds");
        _payFee(currency, f.receiver, outFee);
        _send(currency, msg.sender, out - outFee);
    }
}
