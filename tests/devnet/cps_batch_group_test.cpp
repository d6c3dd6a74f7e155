// Batch groups on the devnet: the program's signature admits a wallet once, nothing else does, and
// the group key ends memberships.
#include "chain/batch_group.hpp"
#include "devnet_fixture.hpp"

using namespace devnet;

using CpsBatchGroup = DevnetTest;

namespace {

eth::Bytes bytesOf(const std::array<uint8_t, 65>& sig) { return eth::Bytes(sig.begin(), sig.end()); }

}  // namespace

TEST_F(CpsBatchGroup, TheMainKeysSignatureAdmitsTheWalletThatSendsIt) {
    const Wallet& member = wallet(13);
    const Wallet& outsider = wallet(14);
    joinMainGroup(member);
    auto groups = cps().QueryBatchGroups(reads(), {member.address, outsider.address});
    ASSERT_TRUE(groups) << groups.error().message;
    EXPECT_EQ(*groups, (std::vector<Address>{net().main().address, Address{}}));

    // The member's signature is no use to anybody else, nor is a signature by another key.
    const chain::BatchJoinTerms fresh;
    const auto forMember =
        chain::signBatchGroupMember(net().main().key, net().chainId, net().cps, member.address, fresh);
    const auto byOutsider =
        chain::signBatchGroupMember(outsider.key, net().chainId, net().cps, outsider.address, fresh);
    const auto otherChain =
        chain::signBatchGroupMember(net().main().key, net().chainId + 1, net().cps, outsider.address, fresh);
    for (const auto& sig : {forMember, byOutsider, otherChain}) {
        const auto tx = cps().AuthorizeBatch(net().main().address, bytesOf(sig));
        EXPECT_NE(callError(outsider, tx).find("Cps: bad group signature"), std::string::npos);
    }

    // Leaving needs no signature; the signature it joined with does not admit it again.
    expectMined(send(member, cps().AuthorizeBatch(Address{}, {})));
    groups = cps().QueryBatchGroups(reads(), {member.address});
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->front(), Address{});
    EXPECT_NE(callError(member, cps().AuthorizeBatch(net().main().address, bytesOf(forMember)))
                  .find("Cps: bad group signature"),
              std::string::npos);
}

TEST_F(CpsBatchGroup, TheGroupKeyRemovesAMemberAndVoidsItsGroup) {
    const Wallet& key = wallet(13);  // a group key of its own, so the main wallet's group stays as it is
    const Wallet& a = wallet(14);
    const Wallet& b = wallet(15);
    auto join = [&](const Wallet& w) {
        auto terms = chain::readBatchJoinTerms(cps(), reads(), key.address, w.address);
        ASSERT_TRUE(terms) << terms.error().message;
        expectMined(send(w, chain::joinBatchGroupCall(cps(), key.key, net().chainId, w.address, *terms)));
    };
    auto groupsOf = [&] { return must(cps().QueryBatchGroups(reads(), {a.address, b.address}), "queryBatchGroups"); };
    join(a);
    join(b);
    EXPECT_EQ(groupsOf(), (std::vector<Address>{key.address, key.address}));

    // Only the key removes, and only its own members.
    EXPECT_NE(callError(a, cps().RemoveBatchMember(b.address)).find("Cps: not a member"), std::string::npos);
    expectMined(send(key, cps().RemoveBatchMember(b.address)));
    EXPECT_EQ(groupsOf(), (std::vector<Address>{key.address, Address{}}));

    // Voiding ends every membership; the wallets join again with new signatures.
    expectMined(send(key, cps().VoidBatchGroup()));
    EXPECT_EQ(groupsOf(), (std::vector<Address>{Address{}, Address{}}));
    join(a);
    join(b);
    EXPECT_EQ(groupsOf(), (std::vector<Address>{key.address, key.address}));
}
