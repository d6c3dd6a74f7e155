// Batch groups on the devnet: the program's signature admits a wallet, and nothing else does.
#include "chain/batch_group.hpp"
#include "devnet_fixture.hpp"

using namespace devnet;

using CpsBatchGroup = DevnetTest;

TEST_F(CpsBatchGroup, TheMainKeysSignatureAdmitsTheWalletThatSendsIt) {
    const Wallet& member = wallet(13);
    const Wallet& outsider = wallet(14);
    joinMainGroup(member);
    auto groups = cps().QueryBatchGroups(reads(), {member.address, outsider.address});
    ASSERT_TRUE(groups) << groups.error().message;
    EXPECT_EQ(*groups, (std::vector<Address>{net().main().address, Address{}}));

    // The member's signature is no use to anybody else, nor is a signature by another key.
    const auto forMember = chain::signBatchGroupMember(net().main().key, net().chainId, net().cps, member.address);
    const auto byOutsider = chain::signBatchGroupMember(outsider.key, net().chainId, net().cps, outsider.address);
    const auto otherChain = chain::signBatchGroupMember(net().main().key, net().chainId + 1, net().cps, outsider.address);
    for (const auto& sig : {forMember, byOutsider, otherChain}) {
        const auto tx = cps().AuthorizeBatch(net().main().address, eth::Bytes(sig.begin(), sig.end()));
        EXPECT_NE(callError(outsider, tx).find("Cps: bad group signature"), std::string::npos);
    }

    // Leaving needs no signature.
    expectMined(send(member, cps().AuthorizeBatch(Address{}, {})));
    groups = cps().QueryBatchGroups(reads(), {member.address});
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->front(), Address{});
}
