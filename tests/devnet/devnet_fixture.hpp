#pragma once
// Shared fixture of the devnet tests.
//
// The chain is the one ctest's fixture started; $DRAVOLK_DEVNET_JSON names its devnet.json. Every
// test runs between an evm_snapshot and an evm_revert, so no test sees another's trades, approvals
// or nonces, whatever the order. Transactions are the bindings' own (call data and value from
// chain::Cps / chain::ERC), signed with the wallets' real keys and sent through chain::send; their
// effects are checked with reads that do not go through the helper contract: eth_getBalance, and
// the tokens', pairs', pools' and launchpad's own view functions called with call data encoded here.
//
// Keys stay inside Wallet and the transaction layer: no helper prints them, and failure texts
// name wallets by address only.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "chain/cps.hpp"
#include "chain/erc.hpp"
#include "chain/receipts.hpp"
#include "chain/transactor.hpp"
#include "eth/abi.hpp"
#include "eth/keys.hpp"
#include "net/rpc_client.hpp"

// Readable failure messages: addresses in EIP-55 form, records as their ABI values.
namespace eth {
void PrintTo(const Address& a, std::ostream* os);
}
namespace chain {
void PrintTo(const CPSWalletAmount& r, std::ostream* os);
void PrintTo(const CPSWalletInfo& r, std::ostream* os);
void PrintTo(const CPSWalletToken& r, std::ostream* os);
void PrintTo(const CPSTokenInfo& r, std::ostream* os);
void PrintTo(const CPSPoolInfo& r, std::ostream* os);
void PrintTo(const FourMemePoolInfo& r, std::ostream* os);
void PrintTo(const QueryPoolOutput& r, std::ostream* os);
}  // namespace chain

namespace devnet {

using eth::Address;
using eth::BigInt;

// Throws with the step's name; gtest reports it as a failure of the running test.
template <typename T>
T must(eth::Result<T> r, std::string_view what) {
    if (!r) throw std::runtime_error(std::string(what) + ": " + r.error().message);
    return std::move(*r);
}

Address addressOf(std::string_view text);

struct Wallet {
    Address address;
    eth::PrivateKey key;
};

// What devnet.json, chain.json and wallets.txt describe.
struct Devnet {
    std::string rpcUrl;
    std::string chainFile;  // the chain record (chain.json)
    uint64_t chainId = 0;
    uint64_t blockTime = 0;       // the chain record's block_time (1 with automine)
    std::vector<Wallet> wallets;  // the 20 demo wallets
    std::optional<Wallet> mainWallet;
    Address feeReceiver;
    Address cps, weth, v2Router, v3Factory, tokenManager, helper;
    std::map<std::string, Address, std::less<>> tokens;  // by symbol
    nlohmann::json pools;

    const Wallet& main() const { return *mainWallet; }
    Address token(std::string_view symbol) const;
    // An address field of one of devnet.json's pools, e.g. pool("v2Native", "pair").
    Address pool(std::string_view name, std::string_view field) const;
};

// Loaded once; nullptr when $DRAVOLK_DEVNET_JSON is not set (the binary run by hand).
const Devnet* loadedDevnet();

// The native coin in balance helpers.
inline const Address kNative{};

inline const BigInt kE18 = BigInt("1000000000000000000");
inline const BigInt kMaxUint256 =
    BigInt("115792089237316195423570985008687907853269984665640564039457584007913129639935");

// ---- expected values, computed here from the pools' own state ----

// The V2 pair's output with its 0.25 % fee (integer, as the pair pays it).
BigInt v2AmountOut(const BigInt& in, const BigInt& reserveIn, const BigInt& reserveOut);
// The service fee of the active form on `amount`: amount·bps/10000 bounded by the maximum first,
// then by the minimum.
BigInt activeFee(const chain::CPSActiveFeeInfo& f, const BigInt& amount);
// Output of an exact-input swap within the V3 pool's single range of liquidity.
BigInt v3ExactIn(const BigInt& sqrtPriceX96, const BigInt& liquidity, unsigned fee, bool zeroForOne,
                 const BigInt& amountIn);
// tokenIn(20) ‖ fee(3) ‖ tokenOut(20)
eth::Bytes v3Path(const Address& tokenIn, unsigned fee, const Address& tokenOut);

struct V2Reserves {
    BigInt base;
    BigInt token;
};
struct V3State {
    BigInt sqrtPriceX96;
    BigInt liquidity;
};
class DevnetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const Devnet& net() const { return *devnet_; }
    const net::RpcClient& rpc() const { return *rpc_; }
    const chain::Cps& cps() const { return *cps_; }
    chain::CallTransport& reads() { return *reads_; }
    const Wallet& wallet(size_t i) const { return net().wallets.at(i); }

    // ---- independent reads ----

    // A view function called directly: signature like "balanceOf(address)", results as a type list.
    eth::abi::Values view(const Address& to, std::string_view signature, const eth::abi::Values& args,
                          std::string_view outputs) const;
    BigInt native(const Address& holder) const;
    // ERC-20 balance; the zero currency is the native coin.
    BigInt balanceOf(const Address& currency, const Address& holder) const;
    BigInt allowance(const Address& token, const Address& owner, const Address& spender) const;
    BigInt totalSupply(const Address& token) const;
    V2Reserves v2Reserves(const Address& pair, const Address& base) const;
    V3State v3State(const Address& pool) const;
    // The launchpad helper's getTokenInfo, read directly.
    chain::FourMemePoolInfo curve(const Address& token) const;
    // The launchpad manager's quotes: tokens, funds used and curve fee of a budget; funds released
    // and curve fee of a sale.
    struct BuyQuote {
        BigInt amount, used, fee;
    };
    struct SellQuote {
        BigInt funds, fee;
    };
    BuyQuote quoteBuy(const Address& token, const BigInt& budget) const;
    SellQuote quoteSell(const Address& token, const BigInt& amount) const;

    // Balances of (currency, holder) pairs taken now; delta() reads again and subtracts.
    class Watch {
    public:
        Watch(const DevnetTest& t, std::vector<std::pair<Address, Address>> entries);
        BigInt delta(const Address& currency, const Address& holder) const;

    private:
        const DevnetTest& t_;
        std::map<std::pair<Address, Address>, BigInt> before_;
    };
    Watch watch(std::vector<std::pair<Address, Address>> entries) const { return Watch(*this, std::move(entries)); }

    // ---- transactions ----

    struct Sent {
        eth::Hash32 hash{};
        std::string hashText;
        chain::WaitOutcome outcome;    // what WaitTxTimeout reported
        net::Receipt receipt;          // read again from the node
        BigInt gasCost;                // gas used × effective gas price
        std::vector<std::string> log;  // lines logged while waiting
    };
    // Signs with the wallet's key, sends through chain::send and waits with WaitTxTimeout. With a
    // gas limit nothing is estimated (the node refuses to estimate a call that reverts).
    Sent send(const Wallet& from, const eth::Result<chain::ContractTx>& tx,
              std::optional<uint64_t> gasLimit = std::nullopt);
    // send() with a fixed gas limit, for transactions expected to revert.
    Sent sendUnestimated(const Wallet& from, const eth::Result<chain::ContractTx>& tx) {
        return send(from, tx, 1'500'000);
    }
    // The node's error for the transaction run as an eth_call from the wallet; empty when it succeeds.
    std::string callError(const Wallet& from, const eth::Result<chain::ContractTx>& tx) const;
    // ERC.Approve sent and mined; throws when it fails.
    void approve(const Wallet& owner, const Address& token, const Address& spender, const BigInt& amount = kMaxUint256);

    // The wallet joins the main wallet's batch group on Cps, as the program's sell approval does;
    // throws when it fails.
    void joinMainGroup(const Wallet& member);

    // Mined with status 1, reported once as "交易成功: <hash>".
    void expectMined(const Sent& s) const;
    // Mined with status 0, reported at once as "<hash> 0 交易失败", without a time-out.
    void expectReverted(const Sent& s) const;

    // Lines logged through chain::printLine since the last clear.
    std::vector<std::string> logLines();
    void clearLog();

private:
    const Devnet* devnet_ = nullptr;
    std::optional<net::RpcClient> rpc_;
    std::optional<chain::Cps> cps_;
    std::optional<chain::RpcCallTransport> reads_;
    std::string snapshot_;
    std::mutex logMu_;
    std::vector<std::string> log_;
};

}  // namespace devnet
