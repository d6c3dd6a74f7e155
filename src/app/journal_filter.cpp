/*
 * Picks the journal rows a filter lets through and adds them up. totalsOf takes the positions
 * filterRows returned, so it must get the same row list, unchanged in between.
 */
#include "app/journal_filter.hpp"

namespace app {

std::vector<uint32_t> filterRows(const std::vector<JournalRow>& rows, const JournalFilter& f) {
    std::vector<uint32_t> out;
    out.reserve(rows.size());
    // The index is tested before it is lowered: an empty list ends at once, and position 0 is
    // still visited.
    for (size_t i = rows.size(); i-- > 0;)
        if (f.matches(rows[i])) out.push_back(static_cast<uint32_t>(i));
    return out;
}

JournalTotals totalsOf(const std::vector<JournalRow>& rows, const std::vector<uint32_t>& shown) {
    JournalTotals t;
    t.count = shown.size();
    bool oneToken = true;
    for (uint32_t i : shown) {
        const JournalRow& r = rows[i];
        t.gas += r.gasCost();
        if (r.coin.empty()) {
            t.nativeIn += r.coinIn;
            t.nativeOut += r.coinOut;
            t.serviceFee += r.serviceFee;
        }
        if (r.token.empty()) continue;
        if (t.token.empty() && oneToken) t.token = r.token;
        // From here on the token sums may mix units; they are dropped after the loop.
        if (r.token != t.token) oneToken = false;
        t.tokenIn += r.tokenIn;
        t.tokenOut += r.tokenOut;
    }
    if (!oneToken) {
        t.token.clear();
        t.tokenIn = t.tokenOut = 0;
    }
    return t;
}

}  // namespace app
