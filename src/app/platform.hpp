#pragma once
// What differs between the systems the program is built for (Linux and macOS), kept in one place:
// everything else uses only standard C++ and POSIX calls that both have.
#include <string>

namespace app::platform {

// The folder that holds per-user configuration folders: $XDG_CONFIG_HOME (an absolute path), else
// ~/.config on Linux; ~/Library/Application Support on macOS. No trailing slash.
std::string configBase();

}  // namespace app::platform
