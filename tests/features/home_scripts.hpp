#pragma once
// Scripted answers of the fake node and the steps the home controller's tests share: keys imported
// through a key file, token metadata, a V2 pool queried, balances and batch groups by wallet.
#include <gtest/gtest.h>

#include <thread>

#include "home_fakes.hpp"

namespace hometest {

// Every test's page checks at the end that no list row was touched under the home data lock.
struct CheckedRig : Rig {
    ~CheckedRig() { EXPECT_EQ(view.underLock, 0u) << "list rows walked under the home data lock"; }
};

inline Value tuple(std::initializer_list<Value> l) { return Value(Value::List(l)); }

inline const BigInt kE18("1000000000000000000");
inline BigInt coins(const char* n) { return (eth::Decimal::parse(n).value().shift(18)).truncate(); }

// A key file of the keys n for n in `ns`, one per line, key alone.
inline std::string keyLines(std::initializer_list<unsigned long> ns) {
    std::string out;
    for (unsigned long n : ns) out += hexKey(n) + "\n";
    return out;
}

// Imports keys 1..n through a key file.
inline void importKeys(Rig& rig, TempDir& dir, unsigned long from, unsigned long to) {
    std::string text;
    for (unsigned long n = from; n <= to; ++n) text += hexKey(n) + "\n";
    rig.home->ReadFile(dir.write("keys.txt", text));
}

inline void checkAll(Rig& rig) {
    rig.home->accounts().mark([](const home::Account&, bool) { return true; });
}

// Scripted token metadata and a V2 pool of (base, token) reserves.
inline void scriptTokens(FakeNode& node, const BigInt& supply = BigInt("1000000000000000000000000")) {
    node.on("queryTokens", [supply](const Values& args) -> eth::Result<Values> {
        Value::List out;
        for (const Value& a : *args[0].list()) {
            const Address& t = *a.address();
            if (t == kWeth)
                out.push_back(chain::toValue(chain::CPSTokenInfo{"Wrapped BNB", "WBNB", 18, BigInt("1000000") * kE18}));
            else if (t == kUsdt)
                out.push_back(chain::toValue(chain::CPSTokenInfo{"Tether", "USDT", 18, BigInt("1000000000") * kE18}));
            else out.push_back(chain::toValue(chain::CPSTokenInfo{"Doge Coin", "狗狗币DOGEDOGE", 18, supply}));
        }
        return Values{Value(out)};
    });
}

inline void scriptV2(FakeNode& node, BigInt base, BigInt token, BigInt supply = BigInt("1000000000000000000000000")) {
    node.on("queryPool", [=](const Values&) -> eth::Result<Values> { return Values{base, token, supply, BigInt(0)}; });
}

// Removes the refresh job and lets a run already under way end: here the test thread counts as the
// UI thread, for which stopPoolRefresh does not wait.
inline void stopRefresh(Rig& rig) {
    rig.home->stopPoolRefresh(true);
    for (int i = 0; i < 5000 && rig.home->poolRunsUnderWay() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// 查询池子 on the V2 router with the base token at `baseIndex`; the refresh job is stopped after it.
inline void queryV2(Rig& rig, int baseIndex = 0) {
    rig.view.router = 0;
    rig.view.mainToken = baseIndex;
    rig.view.inputs[home::Input::Token] = kToken.checksum();
    rig.home->QueryPool();
    stopRefresh(rig);
}

struct Holding {
    BigInt eth, base, token;
    bool sell = false, buy = false;
};

// Answers queryBatchGroups: the table's group, else the main wallet's (the rig's key 999).
inline void scriptGroups(FakeNode& node, std::map<Address, Address> table) {
    node.on("queryBatchGroups", [table](const Values& args) -> eth::Result<Values> {
        Value::List out;
        for (const Value& w : *args[0].list()) {
            auto it = table.find(*w.address());
            out.push_back(it == table.end() ? keyOf(999).address() : it->second);
        }
        return Values{Value(out)};
    });
}

// Answers queryETHAndToken (either form) from a table by wallet; every wallet is in the main
// wallet's batch group.
inline void scriptAmounts(FakeNode& node, std::map<Address, Holding> table) {
    auto handler = [table](const Values& args) -> eth::Result<Values> {
        Value::List out;
        for (const Value& w : *args[0].list()) {
            auto it = table.find(*w.address());
            Holding h = it == table.end() ? Holding{} : it->second;
            out.push_back(chain::toValue(chain::CPSWalletAmount{h.eth, h.base, h.token, h.sell, h.buy}));
        }
        return Values{Value(out)};
    };
    node.on("queryETHAndToken", handler);
    node.on("queryETHAndToken0", handler);
    scriptGroups(node, {});
}

inline void scriptEth(FakeNode& node, std::map<Address, BigInt> table) {
    node.on("queryETH", [table](const Values& args) -> eth::Result<Values> {
        Value::List out;
        for (const Value& w : *args[0].list()) {
            auto it = table.find(*w.address());
            out.push_back(it == table.end() ? BigInt(0) : it->second);
        }
        return Values{Value(out)};
    });
}

// Wallets 1..n imported and checked, a V2 pool queried on base index 0 (WBNB), and the holdings
// of the table written by one balance refresh.
inline void seed(Rig& rig, TempDir& dir, unsigned long n, const std::map<unsigned long, Holding>& holdings,
                 BigInt baseReserve = BigInt(100) * kE18, BigInt tokenReserve = BigInt(1000000) * kE18) {
    importKeys(rig, dir, 1, n);
    scriptTokens(*rig.node);
    scriptV2(*rig.node, baseReserve, tokenReserve);
    queryV2(rig);
    std::map<Address, Holding> byAddress;
    for (auto& [k, h] : holdings) byAddress[keyOf(k).address()] = h;
    scriptAmounts(*rig.node, byAddress);
    checkAll(rig);
    rig.home->UpdateBalance(rig.home->checkedAddresses());
}

}  // namespace hometest
