#pragma once
// The program's version and the commit it was built from (fixed when the build was configured).
#include <string>

namespace app {

const char* programVersion();  // e.g. "0.1.0"
const char* programCommit();   // abbreviated commit, or "unknown" when built outside a git checkout

// "<program> <version> (<commit>)": what `--version` prints.
inline std::string versionLine(const std::string& program) {
    return program + " " + programVersion() + " (" + programCommit() + ")";
}

}  // namespace app
