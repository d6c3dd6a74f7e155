#pragma once
// One row of the trade journal: what one transaction the program signed did to one wallet. A
// transaction has one row for its sender (recorded when it is signed) and, for a batch sale through
// the helper contract, one more row for every other wallet whose tokens it sold (added when its
// receipt is read). Amounts are in the smallest unit; "coin" is what the token was paid with or
// sold for: empty for the native coin, else a base token's address.
#include <cstdint>
#include <string>

#include "eth/bigint.hpp"

namespace app {

enum class JournalStatus : int {
    Signed = 0,     // signed (for a bundle: not yet posted)
    Sent = 1,       // the node or the relay holds it
    Succeeded = 2,  // mined, status 1
    Reverted = 3,   // mined, status 0
    NotLanded = 4,  // known not on chain and unable to land
    Unknown = 5,    // the chain did not tell
};

// "已签名", "已发送", "成功", "失败", "未上链", "结果未知".
const char* journalStatusText(JournalStatus s);
// Not yet settled: a later look at the chain may tell more.
inline bool journalOpen(JournalStatus s) {
    return s == JournalStatus::Signed || s == JournalStatus::Sent || s == JournalStatus::Unknown;
}

struct JournalRow {
    int64_t id = 0;
    int64_t timeMs = 0;  // when it was signed, milliseconds since 1970 (UTC)
    uint64_t chainId = 0;
    std::string wallet;  // EIP-55
    std::string action;  // 买入, 卖出, 授权, 加入批量组, 空投, 归集, 转账, 发币, 其他
    std::string token;   // EIP-55, empty when none
    std::string coin;    // empty: the native coin
    std::string venue;   // the router, factory or launchpad helper traded on; empty when none
    eth::BigInt tokenIn, tokenOut, coinIn, coinOut;
    eth::BigInt value;  // the native value the transaction carried
    uint64_t gasUsed = 0;
    eth::BigInt gasPrice;    // the receipt's effective gas price (0 until settled)
    eth::BigInt serviceFee;  // the helper contract's fee, in the coin
    std::string hash;        // 0x + 64 hex
    std::string bundle;      // the first transaction's hash of its bundle, empty when sent alone
    uint64_t nonce = 0;
    uint64_t block = 0;
    JournalStatus status = JournalStatus::Signed;
    std::string reason;  // Chinese, empty on success
    bool sender = true;  // false: a wallet of a batch sale that did not send it (paid no gas)

    eth::BigInt gasCost() const {
        return sender ? eth::BigInt(static_cast<unsigned long>(gasUsed)) * gasPrice : eth::BigInt(0);
    }
};

}  // namespace app
