#pragma once
// The chains the program knows, the fee receiver and the fee schedule, and the current chain.
//
// Sources, each laid over the one before:
//   1. the table built into the program (resources/chains.json, embedded at build time);
//   2. the user's file chains.json in userConfigDir();
//   3. the file named by DRAVOLK_CHAINS (the local chain's record written by the devnet);
//   4. DRAVOLK_CPS_<NAME> (e.g. DRAVOLK_CPS_BSC=0x…): the helper contract's address of the chain
//      named NAME (upper case, anything but letters and digits as "_").
// A file holds either a whole table {"chains": [...], "fee_receiver": "0x…", "fee_schedule": {...}},
// a list of chain records, or one chain record. A record whose name equals an earlier one without
// regard to case replaces the keys it gives (a whole record replaces it, {"name": "BSC",
// "cps": "0x…"} only sets the helper contract); any other record is appended. Keys of
// "fee_schedule" replace the values they give.
//
// The chain table then reaches the program as JSON texts, one per chain, each decoded on its own:
// a record that does not decode is left out and the others keep their order.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eth/address.hpp"
#include "eth/result.hpp"
#include "net/relay_client.hpp"

namespace app {

// Venue kinds of RouterInfo::Type.
inline constexpr uint8_t kRouterV2 = 31;        // V2-style router
inline constexpr uint8_t kRouterV3 = 32;        // V3-style factory
inline constexpr uint8_t kRouterFourMeme = 42;  // the FourMeme launchpad helper

struct ChainToken {
    std::string Name;      // "name"
    eth::Address Addr;     // "addr"
    uint8_t Decimals = 0;  // "decimals"
    uint8_t Type = 0;      // "type", carried
    bool operator==(const ChainToken&) const = default;
};

struct RouterInfo {
    std::string Name;   // "name"
    eth::Address Addr;  // "addr": V2 router, V3 factory or launchpad helper
    uint8_t Type = 0;   // "type": kRouterV2, kRouterV3, kRouterFourMeme
    bool operator==(const RouterInfo&) const = default;
};

struct ChainInfo {
    std::vector<std::string> RPC;     // "rpc"
    std::string Name;                 // "name"
    eth::Address Cps;                 // "cps"
    std::string K;                    // "k", carried
    std::string Scan;                 // "scan", carried
    ChainToken WETH;                  // "weth": the wrapped native coin
    int64_t BlockTime = 0;            // "block_time", seconds
    uint64_t ChainId = 0;             // "chain_id": the chain's ID where known (0: not given)
    bool L2 = false;                  // "l_2"
    std::vector<RouterInfo> Routers;  // "routers"
    std::vector<ChainToken> Tokens;   // "tokens": base tokens
    std::string Relay;                // "relay": the bundle relay's endpoint (empty: none)
    bool operator==(const ChainInfo&) const = default;
};

// Rates in ten-thousandths of the traded amount; bounds in the smallest unit of what is paid.
struct FeeSchedule {
    int64_t BaseFee = 0, BaseMin = 0, BaseMax = 0;
    int64_t PoolBaseFee = 0, PoolMin = 0, PoolMax = 0;
    int64_t BundleBaseFee = 0, BundleMin = 0, BundleMax = 0;
    bool operator==(const FeeSchedule&) const = default;
};

// What the program is given at start.
struct ChainSupply {
    std::vector<std::string> chains;  // one JSON text per chain record, in table order
    std::string feeReceiver;          // address text
    FeeSchedule fees;
    std::string relayToken{};  // the bundle relay's access token (empty: none); never logged
};

// One chain record. Missing or null keys keep the empty value, unknown keys are ignored; a value of
// the wrong type, an address that is not "0x" and 40 hex digits or a number out of range is an error.
[[nodiscard]] eth::Result<ChainInfo> decodeChainInfo(std::string_view json) noexcept;

// The table built into the program.
std::string_view builtinChainTable();

// The directory of the user's own files: $XDG_CONFIG_HOME/dravolk, else ~/.config/dravolk
// (~/Library/Application Support/dravolk on macOS).
std::string userConfigDir();

// Lays the sources over each other as described above. Problems with a source (unreadable file,
// bad JSON, a fee schedule that cannot be paid) are reported through warn, and that source, or the
// part of it at fault, is skipped. getenv is the environment to read (tests pass their own).
ChainSupply composeChainSupply(std::string_view builtin, const std::vector<std::string>& files,
                               const std::function<std::optional<std::string>(const char*)>& getenv,
                               const std::function<void(const std::string&)>& warn);
// The program's supply: the built-in table, the user's file if it exists, DRAVOLK_CHAINS and the
// DRAVOLK_CPS_ variables of the process; warnings go to standard error.
ChainSupply loadChainSupply();

// ---- The process's chain table.

struct ChainTable {
    std::vector<ChainInfo> chains;
    eth::Address feeReceiver;
    FeeSchedule fees;
    std::string relayToken;
};

// Block times (seconds) a chain record may give; one outside falls back to defaultBlockTime.
inline constexpr int64_t kMaxBlockTime = 600;
// The chain's default block time: 12 for ETH, 3 for any other name.
int64_t defaultBlockTime(std::string_view chainName);
// A chains file larger than this, or anything but a regular file, is not read.
inline constexpr int64_t kMaxChainsFileBytes = 4 << 20;

// Decodes each record on its own (undecodable ones are left out) and the fee receiver (an
// undecodable one becomes the zero address, reported through warn). A block time outside
// 1..kMaxBlockTime is replaced by the chain's default, with a line through warn.
ChainTable decodeChainSupply(const ChainSupply& supply, const std::function<void(const std::string&)>& warn = {});
// Installs the table for the rest of the process (tests install their own).
void setChainTable(ChainTable table);
ChainTable chainTable();
eth::Address feeReceiver();
FeeSchedule feeSchedule();

// The bundle relay of the current chain: its name, its "relay" endpoint and the relay token.
net::RelaySettings currentRelay();

// The selected chain; replaced whenever the selection changes. Empty before the first selection.
void setCurrentChain(const ChainInfo& chain);
ChainInfo currentChain();
bool hasCurrentChain();

}  // namespace app
