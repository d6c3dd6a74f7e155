#pragma once
// What differs between the systems the program is built for (Linux and macOS), kept in one place:
// everything else uses only standard C++ and POSIX calls that both have.
#include <string>

namespace app::platform {

// The folder that holds per-user configuration folders: $XDG_CONFIG_HOME (an absolute path), else
// ~/.config on Linux; ~/Library/Application Support on macOS. No trailing slash.
std::string configBase();

// Process-wide protection of the keys the program holds in memory: no core dump is written
// (RLIMIT_CORE 0), and on Linux the process is not dumpable (no core through a pipe handler, no
// ptrace attach by other processes of the user). Called first thing in main.
void disableCoreDumps() noexcept;

}  // namespace app::platform
