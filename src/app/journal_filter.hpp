#pragma once
// The 交易记录 page's filters and the totals of what they let through, below the window.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/journal_row.hpp"

namespace app {

struct JournalFilter {
    std::string wallet;  // EIP-55, empty: every wallet
    std::string token;   // EIP-55, empty: every token
    std::string action;  // empty: every action
    int64_t sinceMs = 0;
    std::optional<JournalStatus> status;

    bool matches(const JournalRow& r) const {
        return r.timeMs >= sinceMs && (wallet.empty() || r.wallet == wallet) && (token.empty() || r.token == token) &&
               (action.empty() || r.action == action) && (!status || r.status == *status);
    }
};

// The positions of rows that pass, newest first (rows are in time order).
std::vector<uint32_t> filterRows(const std::vector<JournalRow>& rows, const JournalFilter& f);

struct JournalTotals {
    size_t count = 0;
    eth::BigInt gas;                  // native, every sender row
    eth::BigInt nativeIn, nativeOut;  // rows whose coin is the native coin
    // Only when every row passed has the same token (else empty): its amounts.
    std::string token;
    eth::BigInt tokenIn, tokenOut;
    eth::BigInt serviceFee;  // in the native coin, rows whose coin is native
};
JournalTotals totalsOf(const std::vector<JournalRow>& rows, const std::vector<uint32_t>& shown);

}  // namespace app
