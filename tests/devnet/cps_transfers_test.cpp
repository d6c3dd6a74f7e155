// The multi-transfers transferETH and transferToken, sent by function name through the Cps binding
// from the main wallet.
#include "devnet_fixture.hpp"

using namespace devnet;
using chain::CPSSwapAccount;

namespace {

// Addresses that hold nothing on the devnet.
const std::vector<Address> kReceivers{addressOf("0x00000000000000000000000000000000000d1a01"),
                                      addressOf("0x00000000000000000000000000000000000d1a02"),
                                      addressOf("0x00000000000000000000000000000000000d1a03")};

// Amounts pair with kReceivers by index: two amounts give accounts for the first two receivers and
// leave the third out. at() throws for a fourth amount, so a longer list needs more receivers
// first.
std::vector<CPSSwapAccount> accountsOf(const std::vector<BigInt>& amounts) {
    std::vector<CPSSwapAccount> out;
    for (size_t i = 0; i < amounts.size(); ++i) out.push_back({kReceivers.at(i), amounts[i]});
    return out;
}

class CpsTransfers : public DevnetTest {};

}  // namespace

TEST_F(CpsTransfers, TransferETHSendsEachAccountItsAmount) {
    const Wallet& m = net().main();
    // Three different amounts, from a single wei to half a coin, so a mix-up between receivers
    // shows in the balances.
    const std::vector<BigInt> amounts{1, kE18 / 2, 123456789};
    const BigInt total = amounts[0] + amounts[1] + amounts[2];
    std::vector<std::pair<Address, Address>> watched{{kNative, m.address}, {kNative, net().cps}};
    for (const Address& r : kReceivers) watched.push_back({kNative, r});
    // The starting balances are read here, so this has to come before the send.
    auto b = watch(watched);

    const Sent s = send(m, cps().transact("transferETH", {chain::toValue(accountsOf(amounts))}, total));
    expectMined(s);
    for (size_t i = 0; i < amounts.size(); ++i) EXPECT_EQ(b.delta(kNative, kReceivers[i]), amounts[i]) << i;
    // The sender pays for the gas on top of the value it sends.
    EXPECT_EQ(b.delta(kNative, m.address), -(total + s.gasCost));
    EXPECT_EQ(b.delta(kNative, net().cps), 0);
}

TEST_F(CpsTransfers, TransferTokenPullsTheTotalAndSendsEachAccountItsAmount) {
    const Wallet& m = net().main();
    const Address echo = net().token("ECHO");
    // The approval is a mined transaction of its own, so it is done before the balances are
    // watched.
    approve(m, echo, net().cps);
    const std::vector<BigInt> amounts{1000000000, 7};
    const BigInt total = amounts[0] + amounts[1];
    std::vector<std::pair<Address, Address>> watched{{echo, m.address}, {echo, net().cps}};
    for (const Address& r : kReceivers) watched.push_back({echo, r});
    auto b = watch(watched);

    const Sent s = send(m, cps().transact("transferToken", {echo, total, chain::toValue(accountsOf(amounts))}));
    expectMined(s);
    EXPECT_EQ(b.delta(echo, kReceivers[0]), amounts[0]);
    EXPECT_EQ(b.delta(echo, kReceivers[1]), amounts[1]);
    // Only two accounts are sent, so the third receiver must stay untouched.
    EXPECT_EQ(b.delta(echo, kReceivers[2]), 0);
    EXPECT_EQ(b.delta(echo, m.address), -total);
    EXPECT_EQ(b.delta(echo, net().cps), 0);
}

// Each case is off by one unit from the sum 1000000007: values of 1000000008 and 1000000006, then
// a token total of 1000000006. Both directions matter, since a surplus must not be kept any more
// than a shortfall may be paid.
TEST_F(CpsTransfers, TotalsThatDoNotAddUpRevertAndMoveNothing) {
    const Wallet& m = net().main();
    const Address echo = net().token("ECHO");
    approve(m, echo, net().cps);
    const std::vector<BigInt> amounts{1000000000, 7};
    const BigInt total = amounts[0] + amounts[1];
    struct Case {
        const char* label;
        Address currency;
        eth::Result<chain::ContractTx> tx;
    };
    const Case cases[] = {
        {"value above the sum", kNative,
         cps().transact("transferETH", {chain::toValue(accountsOf(amounts))}, total + 1)},
        {"value below the sum", kNative,
         cps().transact("transferETH", {chain::toValue(accountsOf(amounts))}, total - 1)},
        {"token total below the sum", echo,
         cps().transact("transferToken", {echo, BigInt(total - 1), chain::toValue(accountsOf(amounts))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // In the native cases the sender's pair is listed twice; Watch keys its map by pair, so it
        // counts once.
        std::vector<std::pair<Address, Address>> watched{{kNative, m.address}, {c.currency, m.address}};
        for (const Address& r : kReceivers) watched.push_back({c.currency, r});
        auto b = watch(watched);
        // A gas estimate for a call that reverts ends in an error, but the test needs the
        // transaction mined to read its receipt.
        const Sent s = sendUnestimated(m, c.tx);
        expectReverted(s);
        // A revert gives the value back but still costs gas, so the loss is exactly the gas.
        EXPECT_EQ(b.delta(kNative, m.address), -s.gasCost);
        // With kNative this would be the balance checked just above, which did change by the gas.
        if (c.currency != kNative) {
            EXPECT_EQ(b.delta(c.currency, m.address), 0);
        }
        for (const Address& r : kReceivers) EXPECT_EQ(b.delta(c.currency, r), 0);
    }
}
