// SPDX-License-Identifier: MIT
pragma solidity ^0.8.28;

import {FullMath} from "../lib/FullMath.sol";
import {SafeTransfer} from "../lib/SafeTransfer.sol";
import {IERC20} from "../interfaces/IERC20.sol";
import {IV2Router} from "../interfaces/IV2.sol";
import {TokenDeployer} from "./MemeToken.sol";

/// @title TokenManager
/// @notice A FourMeme-style launchpad: it creates tokens from arguments signed by the launchpad's web
///         service and sells them on a bonding curve until the curve is sold out; then it lists the token
///         on a V2 DEX with the raised funds and the reserved tokens ("liquidity added").
///
/// Bonding curve. A token puts `maxOffers` tokens on sale and raises at most `maxFunds` of its quote
/// currency (the native coin when `quote` is the zero address, else an ERC-20). The curve is a constant
/// product of virtual reserves: (b0 + funds)·(t0 + offers) stays constant, with b0 the virtual quote
/// reserve from the creation arguments and t0 = b0·maxOffers/maxFunds, so that the curve is sold out
/// exactly when `funds` reaches `maxFunds`. lastPrice = (b0 + funds)·1e18/(t0 + offers): the price of
/// one whole token (1e18 units) in the quote currency's smallest units.
///
/// Trading fee: max(x·tradingFeeRate/10000, minTradingFee), x being the quote amount that enters (buy)
/// or leaves (sell) the curve; paid to the fee recipient. Token amounts bought and sold are multiples of
/// 1e9 units.
///
/// Creation. createToken(code, poolsCode):
///  - code = abi.encode(CreateArgs) (the encoding of a dynamic tuple: the first word is its offset 0x20,
///    and the salt is the tuple's second word);
///  - poolsCode = a 65-byte signature (r ‖ s ‖ v, v = 27 or 28) by `signer` of the EIP-191 personal
///    message whose 32 bytes are keccak256(abi.encode(block.chainid, manager address, keccak256(code)));
///  - CreateArgs.creator, when not zero, must be the sender; the token is deployed by the token deployer
///    with CREATE2 and CreateArgs.salt;
///  - msg.value pays `launchFee`, and the rest, if any, is a first buy by the creator (native-quoted
///    tokens only), allowed before the launch time.
/// All configuration is immutable, so the runtime code can be placed at a fixed address.
contract TokenManager {
    struct CreateArgs {
        uint256 tokenId;
        bytes32 salt;
        string name;
        string symbol;
        uint256 totalSupply;
        uint256 saleAmount;
        uint256 raisedAmount;
        uint256 b0Amount;
        address quote;
        uint256 launchTime;
        uint256 tradingFeeRate;
        uint256 minTradingFee;
        address creator;
    }

    struct TokenInfo {
        address quote;
        address creator;
        uint256 template;
        uint256 totalSupply;
        uint256 maxOffers;
        uint256 maxFunds;
        uint256 offers;
        uint256 funds;
        uint256 b0;
        uint256 t0;
        uint256 lastPrice;
        uint256 launchTime;
        uint256 tradingFeeRate;
        uint256 minTradingFee;
        bool liquidityAdded;
    }

    uint256 public constant VERSION = 2;
    uint256 public constant AMOUNT_UNIT = 1e9;
    uint256 public constant MAX_FEE_RATE = 1000;
    address private constant DEAD = 0x000000000000000000000000000000000000dEaD;

    address public immutable owner;
    address public immutable deployer;
    address public immutable signer;
    address public immutable feeRecipient;
    address public immutable router;
    uint256 public immutable launchFee;

    mapping(address => TokenInfo) private _tokens;
    uint256 private _locked;

    event TokenCreate(
        address indexed creator, address indexed token, uint256 tokenId, string name, string symbol, uint256 totalSupply, uint256 launchTime
    );
    event TokenPurchase(
        address indexed token, address indexed account, uint256 price, uint256 amount, uint256 cost, uint256 fee, uint256 offers, uint256 funds
    );
    event TokenSale(
        address indexed token, address indexed account, uint256 price, uint256 amount, uint256 cost, uint256 fee, uint256 offers, uint256 funds
    );
    event LiquidityAdded(address indexed token, uint256 tokenAmount, uint256 funds);

    modifier nonReentrant() {
        require(_locked == 0, "TokenManager: reentrant call");
        _locked = 1;
        _;
        _locked = 0;
    }

    constructor(address deployer_, address signer_, address feeRecipient_, address router_, uint256 launchFee_) {
        owner = msg.sender;
        deployer = deployer_;
        signer = signer_;
        feeRecipient = feeRecipient_;
        router = router_;
        launchFee = launchFee_;
    }

    receive() external payable {}

    function tokenInfos(address token) external view returns (TokenInfo memory) {
        return _tokens[token];
    }

    /// @notice The digest that the signer signs (as an EIP-191 personal message) for `code`.
    function createDigest(bytes calldata code) public view returns (bytes32) {
        return keccak256(abi.encode(block.chainid, address(this), keccak256(code)));
    }

    function createToken(bytes calldata code, bytes calldata poolsCode) external payable nonReentrant {
        CreateArgs memory a = abi.decode(code, (CreateArgs));
        require(_recover(createDigest(code), poolsCode) == signer, "TokenManager: bad signature");
        require(a.creator == address(0) || a.creator == msg.sender, "TokenManager: not the creator");
        require(a.totalSupply > 0 && a.saleAmount > 0 && a.saleAmount <= a.totalSupply, "TokenManager: bad amounts");
        require(a.saleAmount % AMOUNT_UNIT == 0, "TokenManager: sale amount precision");
        require(a.raisedAmount > 0 && a.b0Amount > 0, "TokenManager: bad curve");
        require(a.tradingFeeRate <= MAX_FEE_RATE, "TokenManager: fee rate too high");
        require(msg.value >= launchFee, "TokenManager: launch fee");

        address token = TokenDeployer(deployer).deploy(a.salt, a.name, a.symbol, a.totalSupply);
        TokenInfo storage t = _tokens[token];
        t.quote = a.quote;
        t.creator = msg.sender;
        t.template = VERSION;
        t.totalSupply = a.totalSupply;
        t.maxOffers = a.saleAmount;
        t.maxFunds = a.raisedAmount;
        t.offers = a.saleAmount;
        t.b0 = a.b0Amount;
        t.t0 = FullMath.mulDiv(a.b0Amount, a.saleAmount, a.raisedAmount);
        require(t.t0 > 0, "TokenManager: bad curve");
        t.lastPrice = _price(t);
        t.launchTime = a.launchTime == 0 ? block.timestamp : a.launchTime;
        t.tradingFeeRate = a.tradingFeeRate;
        t.minTradingFee = a.minTradingFee;
        emit TokenCreate(msg.sender, token, a.tokenId, a.name, a.symbol, a.totalSupply, t.launchTime);

        if (launchFee > 0) SafeTransfer.sendNative(feeRecipient, launchFee);
        uint256 preBuy = msg.value - launchFee;
        if (preBuy > 0) {
            require(a.quote == address(0), "TokenManager: first buy needs a native quote");
            _buy(token, msg.sender, preBuy, 0, true);
        }
    }

    /// @notice Buys as many tokens as `funds` (fee included) pays for, for `to`; unused funds go back to
    ///         the caller. Native-quoted curves take `funds` as msg.value, token-quoted ones pull them.
    function buyTokenAMAP(address token, address to, uint256 funds, uint256 minAmount) external payable nonReentrant {
        TokenInfo storage t = _tokens[token];
        require(t.template != 0, "TokenManager: unknown token");
        if (t.quote == address(0)) {
            require(msg.value == funds, "TokenManager: value differs from funds");
        } else {
            require(msg.value == 0, "TokenManager: token-quoted curve");
            SafeTransfer.safeTransferFrom(t.quote, msg.sender, address(this), funds);
        }
        _buy(token, to, funds, minAmount, false);
    }

    /// @notice Sells `amount` tokens of `from` (pulled with from's allowance to this manager) and pays the
    ///         proceeds less the fee to `to`. The caller must be `from`, or `from` must have signed the
    ///         transaction (tx.origin), which lets a router contract sell inside the holder's own transaction.
    function sellToken(address token, address from, uint256 amount, uint256 minFunds, address to) external nonReentrant {
        require(msg.sender == from || tx.origin == from, "TokenManager: not allowed to sell for this account");
        TokenInfo storage t = _tokens[token];
        require(t.template != 0, "TokenManager: unknown token");
        require(!t.liquidityAdded, "TokenManager: liquidity added");
        require(block.timestamp >= t.launchTime, "TokenManager: not launched");
        require(amount > 0 && amount % AMOUNT_UNIT == 0, "TokenManager: amount precision");
        (uint256 gross, uint256 fee) = _sellQuote(t, amount);
        require(gross > fee, "TokenManager: proceeds below fee");
        uint256 net = gross - fee;
        require(net >= minFunds, "TokenManager: slippage");

        SafeTransfer.safeTransferFrom(token, from, address(this), amount);
        t.offers += amount;
        t.funds -= gross;
        t.lastPrice = _price(t);
        _pay(t.quote, feeRecipient, fee);
        _pay(t.quote, to, net);
        emit TokenSale(token, from, t.lastPrice, amount, net, fee, t.offers, t.funds);
    }

    // ---- quotes (used by the helper) ----

    /// @notice Tokens that `budget` buys now, the part of the budget that enters the curve, and the fee.
    function quoteBuy(address token, uint256 budget) external view returns (uint256 amount, uint256 used, uint256 fee) {
        TokenInfo storage t = _tokens[token];
        if (t.template == 0 || t.liquidityAdded) return (0, 0, 0);
        return _buyQuote(t, budget);
    }

    /// @notice Quote currency released by selling `amount` now, before the fee, and the fee.
    function quoteSell(address token, uint256 amount) external view returns (uint256 funds, uint256 fee) {
        TokenInfo storage t = _tokens[token];
        if (t.template == 0 || t.liquidityAdded || amount == 0) return (0, 0);
        return _sellQuote(t, amount);
    }

    /// @notice Quote amount (fee included) that buys exactly `amount` tokens now.
    function quoteBuyExact(address token, uint256 amount) external view returns (uint256 cost, uint256 fee) {
        TokenInfo storage t = _tokens[token];
        if (t.template == 0 || t.liquidityAdded || amount == 0 || amount > t.offers) return (0, 0);
        uint256 vB = t.b0 + t.funds;
        uint256 vT = t.t0 + t.offers;
        uint256 x = FullMath.mulDivRoundingUp(vB, vT, vT - amount) - vB;
        fee = _fee(t, x);
        cost = x + fee;
    }

    // ---- internals ----

    function _buy(address token, address to, uint256 budget, uint256 minAmount, bool creating) private {
        TokenInfo storage t = _tokens[token];
        require(!t.liquidityAdded, "TokenManager: liquidity added");
        require(creating || block.timestamp >= t.launchTime, "TokenManager: not launched");
        (uint256 amount, uint256 used, uint256 fee) = _buyQuote(t, budget);
        require(amount > 0, "TokenManager: funds too low");
        require(amount >= minAmount, "TokenManager: slippage");

        t.offers -= amount;
        t.funds += used;
        t.lastPrice = _price(t);
        SafeTransfer.safeTransfer(token, to, amount);
        _pay(t.quote, feeRecipient, fee);
        uint256 unused = budget - used - fee;
        if (unused > 0) _pay(t.quote, msg.sender, unused);
        emit TokenPurchase(token, to, t.lastPrice, amount, used, fee, t.offers, t.funds);

        if (t.offers == 0) _addLiquidity(token, t);
    }

    function _buyQuote(TokenInfo storage t, uint256 budget) private view returns (uint256 amount, uint256 used, uint256 fee) {
        uint256 x = budget * 10000 / (10000 + t.tradingFeeRate);
        if (budget - x < t.minTradingFee) x = budget > t.minTradingFee ? budget - t.minTradingFee : 0;
        if (x == 0) return (0, 0, 0);
        uint256 vB = t.b0 + t.funds;
        uint256 vT = t.t0 + t.offers;
        uint256 newVT = FullMath.mulDivRoundingUp(vB, vT, vB + x);
        amount = vT - newVT;
        if (amount > t.offers) amount = t.offers;
        amount = amount / AMOUNT_UNIT * AMOUNT_UNIT;
        if (amount == 0) return (0, 0, 0);
        used = FullMath.mulDivRoundingUp(vB, vT, vT - amount) - vB;
        if (used > x) used = x;
        fee = _fee(t, used);
    }

    function _sellQuote(TokenInfo storage t, uint256 amount) private view returns (uint256 gross, uint256 fee) {
        uint256 vB = t.b0 + t.funds;
        uint256 vT = t.t0 + t.offers;
        uint256 newVB = FullMath.mulDivRoundingUp(vB, vT, vT + amount);
        gross = vB - newVB;
        if (gross > t.funds) gross = t.funds;
        fee = _fee(t, gross);
    }

    function _fee(TokenInfo storage t, uint256 x) private view returns (uint256 fee) {
        fee = x * t.tradingFeeRate / 10000;
        if (fee < t.minTradingFee) fee = t.minTradingFee;
    }

    function _price(TokenInfo storage t) private view returns (uint256) {
        return FullMath.mulDiv(t.b0 + t.funds, 1e18, t.t0 + t.offers);
    }

    function _pay(address quote, address to, uint256 value) private {
        if (value == 0) return;
        if (quote == address(0)) SafeTransfer.sendNative(to, value);
        else SafeTransfer.safeTransfer(quote, to, value);
    }

    /// @dev The curve is sold out: list the reserved tokens with the raised funds on the V2 DEX; the
    ///      liquidity tokens go to the dead address.
    function _addLiquidity(address token, TokenInfo storage t) private {
        t.liquidityAdded = true;
        uint256 reserved = t.totalSupply - t.maxOffers;
        uint256 funds = t.funds;
        if (router != address(0) && reserved > 0 && funds > 0) {
            SafeTransfer.forceApprove(token, router, reserved);
            if (t.quote == address(0)) {
                IV2Router(router).addLiquidityETH{value: funds}(token, reserved, 0, 0, DEAD, block.timestamp);
            } else {
                SafeTransfer.forceApprove(t.quote, router, funds);
                IV2Router(router).addLiquidity(token, t.quote, reserved, funds, 0, 0, DEAD, block.timestamp);
            }
        }
        emit LiquidityAdded(token, reserved, funds);
    }

    function _recover(bytes32 digest, bytes calldata sig) private pure returns (address) {
        require(sig.length == 65, "TokenManager: bad signature length");
        bytes32 r = bytes32(sig[0:32]);
        bytes32 s = bytes32(sig[32:64]);
        uint8 v = uint8(sig[64]);
        if (v < 27) v += 27;
        require(uint256(s) <= 0x7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF5D576E7357A4501DDFE92F46681B20A0, "TokenManager: bad signature");
        bytes32 h = keccak256(abi.encodePacked("\x19Ethereum Signed Message:\n32", digest));
        address a = ecrecover(h, v, r, s);
        require(a != address(0), "TokenManager: bad signature");
        return a;
    }
}

/// @title TokenManagerHelper
/// @notice Read-only view of the manager's curves in the shape of FourMeme's TokenManagerHelper3.
contract TokenManagerHelper {
    address public immutable manager;

    constructor(address manager_) {
        manager = manager_;
    }

    /// @notice The curve state of `token`; all zero for a token the manager does not know.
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
        )
    {
        TokenManager.TokenInfo memory t = TokenManager(payable(manager)).tokenInfos(token);
        if (t.template == 0) {
            return (0, address(0), address(0), 0, 0, 0, 0, 0, 0, 0, 0, false);
        }
        return (
            t.template,
            manager,
            t.quote,
            t.lastPrice,
            t.tradingFeeRate,
            t.minTradingFee,
            t.launchTime,
            t.offers,
            t.maxOffers,
            t.funds,
            t.maxFunds,
            t.liquidityAdded
        );
    }

    /// @notice Estimate of a buy: with amount = 0, what `funds` (fee included) buys; with amount > 0, what
    ///         buying exactly `amount` tokens costs. amountMsgValue is what to send as value for a native
    ///         quote, amountApproval the quote-token allowance needed otherwise.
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
        )
    {
        TokenManager.TokenInfo memory t = TokenManager(payable(manager)).tokenInfos(token);
        if (t.template == 0) return (address(0), address(0), 0, 0, 0, 0, 0, 0);
        tokenManager = manager;
        quote = t.quote;
        (estimatedAmount, estimatedCost, estimatedFee, amountFunds) = _estimateBuy(token, amount, funds);
        if (quote == address(0)) amountMsgValue = amountFunds;
        else amountApproval = amountFunds;
    }

    function _estimateBuy(address token, uint256 amount, uint256 funds)
        private
        view
        returns (uint256 estimatedAmount, uint256 estimatedCost, uint256 estimatedFee, uint256 amountFunds)
    {
        TokenManager m = TokenManager(payable(manager));
        if (amount == 0) {
            (estimatedAmount, estimatedCost, estimatedFee) = m.quoteBuy(token, funds);
            return (estimatedAmount, estimatedCost, estimatedFee, funds);
        }
        (uint256 cost, uint256 fee) = m.quoteBuyExact(token, amount);
        if (cost == 0) return (0, 0, 0, 0);
        return (amount, cost - fee, fee, cost);
    }

    /// @notice Estimate of a sell: the quote currency released (before the fee) and the fee.
    function trySell(address token, uint256 amount)
        external
        view
        returns (address tokenManager, address quote, uint256 funds, uint256 fee)
    {
        TokenManager m = TokenManager(payable(manager));
        TokenManager.TokenInfo memory t = m.tokenInfos(token);
        if (t.template == 0) return (address(0), address(0), 0, 0);
        (funds, fee) = m.quoteSell(token, amount);
        return (manager, t.quote, funds, fee);
    }
}
