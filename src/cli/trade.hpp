#pragma once
// dravolk-cli trade: the home page's own trade for one wallet, from the command line. It quotes the
// pool through the venue the window uses, builds the call the window sends in per-wallet mode
// (bounded by the quote less the slippage), signs it with the key read from standard input and
// sends it.
#include <iosfwd>
#include <string>
#include <vector>

#include "eth/result.hpp"

namespace cli {

struct TradeRun {
    std::string rpcUrl;
    std::string chainsFile;  // empty: the program's own chain table
};

// `args` after "trade": (buy|sell) --chain NAME --token ADDR --amount DEC [--base SYMBOL|ADDR]
// [--venue INDEX] [--slippage PCT] [--wait]. Returns the JSON line to print; the key is wiped.
[[nodiscard]] eth::Result<std::string> runTrade(const TradeRun& run, const std::vector<std::string>& args,
                                                std::istream& keyIn);

}  // namespace cli
