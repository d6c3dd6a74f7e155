/*
 * Finds the per-user configuration folder for the system and turns off core dumps for the process.
 */
#include "app/platform.hpp"

#include <cstdlib>

#include <sys/resource.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "app/config_file.hpp"

namespace app::platform {

// An empty or relative XDG_CONFIG_HOME is ignored. Trailing slashes go, but a lone root stays:
// "/data/cfg//" gives "/data/cfg" and "/" gives "/".
std::string configBase() {
#ifdef __APPLE__
    std::string base = homeDirectory() + "/Library/Application Support";
#else
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') base = xdg;
    else base = homeDirectory() + "/.config";
#endif
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

void disableCoreDumps() noexcept {
    rlimit none{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &none);
#if defined(__linux__)
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

}  // namespace app::platform
