// The launchpad settings: the built-in values, and the environment's laid over them where they read
// as their kind.
#include <gtest/gtest.h>

#include <map>

#include "app/launchpad_settings.hpp"

namespace {

// The lookup holds its own copy of the map and answers nullopt for an absent name, so a variable
// left out of the map reads as unset and the process's real environment is not consulted.
app::LaunchpadSettings from(std::map<std::string, std::string> env) {
    return app::launchpadSettingsFrom([env](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

TEST(LaunchpadSettings, TheEnvironmentReplacesWhatReadsAsItsKind) {
    const app::LaunchpadSettings builtin = app::defaultLaunchpadSettings();
    EXPECT_EQ(builtin.tokenDeployer.checksum(), "0x757eba15a64468e6535532fcF093Cef90e226F85");
    EXPECT_EQ(eth::toHex0x(builtin.tokenCodeHash),
              "0x3eb722ec5d79ddc2f52880ea62f1b7e7d95c66d4ae0dfe32f988ca9eca52b359");

    // 62 zeros and "ab" make 64 hex digits, the 32 bytes of a full hash.
    const std::string hash = "0x" + std::string(62, '0') + "ab";
    auto local = from({{"DRAVOLK_LAUNCHPAD_URL", "http://127.0.0.1:4000//"},
                       {"DRAVOLK_LAUNCHPAD_DEPLOYER", "0x00000000000000000000000000000000000000aa"},
                       {"DRAVOLK_LAUNCHPAD_CODE_HASH", hash}});
    // Both trailing slashes are gone, not just one.
    EXPECT_EQ(local.baseUrl, "http://127.0.0.1:4000");
    EXPECT_EQ(local.tokenDeployer.hex(), "0x00000000000000000000000000000000000000aa");
    EXPECT_EQ(eth::toHex0x(local.tokenCodeHash), hash);
    EXPECT_EQ(local.manager, builtin.manager);

    // Each value fails for its own reason: a scheme other than http, then 2 bytes where an address
    // has 20 and a hash 32. Each falls back to its built-in value.
    auto bad = from({{"DRAVOLK_LAUNCHPAD_URL", "ftp://x"},
                     {"DRAVOLK_LAUNCHPAD_DEPLOYER", "0x1234"},
                     {"DRAVOLK_LAUNCHPAD_CODE_HASH", "0xabcd"}});
    EXPECT_EQ(bad.baseUrl, builtin.baseUrl);
    EXPECT_EQ(bad.tokenDeployer, builtin.tokenDeployer);
    EXPECT_EQ(bad.tokenCodeHash, builtin.tokenCodeHash);
}

}  // namespace
