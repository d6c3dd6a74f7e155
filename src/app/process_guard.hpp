#pragma once
// Process-wide protection of the keys the program holds in memory: no core dump is written
// (RLIMIT_CORE 0), and on Linux the process is not dumpable (no core through a pipe handler, no
// ptrace attach by other processes of the user). Called first thing in main.
namespace app {

void disableCoreDumps() noexcept;

}  // namespace app
