#pragma once
// Where the launchpad lives: its web site (the base URL of its web API) and its contracts. The
// defaults are the launchpad's on BNB Smart Chain; each may be replaced from the environment, as
// the local chain's scripts do:
//   DRAVOLK_LAUNCHPAD_URL        the base URL: scheme and host, no trailing slash
//   DRAVOLK_LAUNCHPAD_DEPLOYER   the token deployer of the address prediction
//   DRAVOLK_LAUNCHPAD_CODE_HASH  the Keccak-256 hash of the token creation code
// A variable that does not read as its kind is ignored (with a warning on standard error).
#include <functional>
#include <optional>
#include <string>

#include "eth/address.hpp"

namespace app {

struct LaunchpadSettings {
    std::string baseUrl;
    eth::Address manager;        // called with createToken
    eth::Address helper;         // passed as helperV3 to the helper contract's fourMemeBuy
    eth::Address tokenDeployer;  // CREATE2 deployer of new tokens
    eth::Hash32 tokenCodeHash{};
};

// The built-in values.
LaunchpadSettings defaultLaunchpadSettings();
// The built-in values with the variables of getenv laid over them.
LaunchpadSettings launchpadSettingsFrom(const std::function<std::optional<std::string>(const char*)>& getenv);
// The process's settings (read from its environment once).
const LaunchpadSettings& launchpadSettings();

}  // namespace app
