/*
 * Starts from a complete set of built-in launchpad values and replaces single fields through an
 * injected variable lookup, so the same code runs on the real environment or a substitute. A value
 * that fails its check leaves the built-in one in place and is reported by variable name. The
 * process-wide copy is made at the first call and does not follow later changes of the
 * environment.
 */
#include "app/launchpad_settings.hpp"

#include <cstdlib>
#include <iostream>

namespace app {

namespace {

eth::Address fixedAddress(const char* text) { return eth::parseAddress(text).value(); }

void warn(const char* name) { std::cerr << "dravolk: " << name << " is ignored: not a valid value\n"; }

}  // namespace

LaunchpadSettings defaultLaunchpadSettings() {
    LaunchpadSettings s;
    s.baseUrl = "https://four.meme";
    s.manager = fixedAddress("0x5c952063c7fc8610FFDB798152D69F0B9550762b");
    s.helper = fixedAddress("0xF251F83e40a78868FcfA3FA4599Dad6494E46034");
    s.tokenDeployer = fixedAddress("0x757eba15a64468e6535532fcF093Cef90e226F85");
    auto hash = eth::fromHex("0x3eb722ec5d79ddc2f52880ea62f1b7e7d95c66d4ae0dfe32f988ca9eca52b359").value();
    std::copy(hash.begin(), hash.end(), s.tokenCodeHash.begin());
    return s;
}

LaunchpadSettings launchpadSettingsFrom(const std::function<std::optional<std::string>(const char*)>& getenv) {
    LaunchpadSettings s = defaultLaunchpadSettings();
    if (auto url = getenv("DRAVOLK_LAUNCHPAD_URL"); url && !url->empty()) {
        std::string u = *url;
        while (!u.empty() && u.back() == '/') u.pop_back();
        if (u.starts_with("http://") || u.starts_with("https://")) s.baseUrl = u;
        else warn("DRAVOLK_LAUNCHPAD_URL");
    }
    if (auto text = getenv("DRAVOLK_LAUNCHPAD_DEPLOYER"); text && !text->empty()) {
        if (auto a = eth::parseAddress(*text)) s.tokenDeployer = *a;
        else warn("DRAVOLK_LAUNCHPAD_DEPLOYER");
    }
    if (auto text = getenv("DRAVOLK_LAUNCHPAD_CODE_HASH"); text && !text->empty()) {
        auto h = eth::fromHex(*text);
        // The copy writes as many bytes as were parsed, so a shorter hash would leave old bytes at
        // the end.
        if (h && h->size() == 32) std::copy(h->begin(), h->end(), s.tokenCodeHash.begin());
        else warn("DRAVOLK_LAUNCHPAD_CODE_HASH");
    }
    return s;
}

const LaunchpadSettings& launchpadSettings() {
    static const LaunchpadSettings settings = launchpadSettingsFrom([](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    });
    return settings;
}

}  // namespace app
