// dravolk-cli deploy-cps on the devnet: the contract it deploys is a working Cps owned by the key's
// wallet, with the chain's wrapped coin.
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devnet_fixture.hpp"

using namespace devnet;

namespace {

struct CliRun {
    int status = -1;
    std::string out;
};

// Runs dravolk-cli with the key on standard input (from an owner-only file) and DRAVOLK_CHAINS set.
CliRun deployCps(const std::string& rpcUrl, const std::string& keyHex, const std::string& chainsFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("dravolk-deploy-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto keyFile = dir / "key";
    {
        std::ofstream k(keyFile);
        k << keyHex << '\n';
    }
    ::chmod(keyFile.c_str(), 0600);
    const std::string cmd = "DRAVOLK_CHAINS='" + chainsFile + "' '" DRAVOLK_CLI "' --rpc '" + rpcUrl +
                            "' deploy-cps - < '" + keyFile.string() + "' 2>&1";
    CliRun r;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
        const int st = ::pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    std::filesystem::remove_all(dir);
    return r;
}

}  // namespace

using CpsDeploy = DevnetTest;

TEST_F(CpsDeploy, DeploysAWorkingCpsOwnedByTheKeysWalletWithTheChainsWrappedCoin) {
    const Wallet& deployer = wallet(16);
    const CliRun run = deployCps(net().rpcUrl, eth::PrivateKeyHex(deployer.key), net().chainFile);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find(eth::PrivateKeyHex(deployer.key)), std::string::npos);
    std::string text = run.out;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto address = eth::parseAddress(text);
    ASSERT_TRUE(address) << run.out;
    EXPECT_EQ(address->checksum(), text) << "printed in EIP-55 form";

    auto cps = chain::NewCps(*address);
    ASSERT_TRUE(cps);
    chain::RpcCallTransport t(rpc());
    auto call = [&](const char* fn) {
        auto out = cps->call(t, fn, {});
        EXPECT_TRUE(out) << fn;
        return out ? *out : eth::abi::Values{};
    };
    const auto owner = call("owner");
    ASSERT_EQ(owner.size(), 1u);
    EXPECT_EQ(*owner[0].address(), deployer.address);
    auto eth = cps->QueryETH(t, {deployer.address});
    ASSERT_TRUE(eth) << eth.error().message;
    EXPECT_GT(eth->front(), 0);

    // It trades: a native buy through the new contract wraps through the chain's WETH.
    const Address token = net().pool("v2Native", "token");
    auto b = watch({{token, deployer.address}});
    expectMined(send(deployer, cps->SwapEthForToken(kE18 / 100, net().v2Router, net().weth, token, 0,
                                                    chain::CPSStableFeeInfo{0, Address{}})));
    EXPECT_GT(b.delta(token, deployer.address), 0);
}

TEST_F(CpsDeploy, RefusesAChainItCannotName) {
    // The same node under another spelling of its URL: no record lists it, and 31337 is no built-in chain.
    std::string url = net().rpcUrl;
    const auto at = url.find("127.0.0.1");
    ASSERT_NE(at, std::string::npos);
    url.replace(at, 9, "localhost");
    const CliRun run = deployCps(url, eth::PrivateKeyHex(wallet(16).key), net().chainFile);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("no chain record lists this RPC URL"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("localhost"), std::string::npos) << "the URL is not repeated";
}
