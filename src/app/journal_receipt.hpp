#pragma once
// A transaction's rows as its receipt tells them. Token amounts are the ERC-20 Transfer logs to and
// from each wallet; native amounts are what the transaction carried (out) and what the helper
// contract's Swap event says it paid (in): for one wallet its output less the FeePaid in the same
// coin; for a batch sale each wallet's share as the contract splits it (in proportion to what it
// pulled from each, the last one taking the remainder) less that share's fee. Gas is the sender's:
// gas used × effective gas price. A reverted transaction moved nothing but its gas. A native buy on
// the launchpad's curve spent the service fee and the launchpad's cost and fee (its TokenPurchase),
// not all it carried: the unused rest comes back.
#include <vector>

#include "app/journal_call.hpp"
#include "app/journal_row.hpp"
#include "net/rpc_client.hpp"

namespace app {

// sender: the row recorded when it was signed. fee: the batch sale's terms (batchFeeTerms), if any.
std::vector<JournalRow> settledRows(const JournalRow& sender, const net::Receipt& receipt, const BatchFeeTerms& fee);

// The fee the helper contract takes of an amount: rate × amount / 10000, then held within the
// bounds (over the upper bound: the upper bound; under the lower one: the lower one).
eth::BigInt activeFee(const eth::BigInt& amount, int64_t bps, const eth::BigInt& minFee, const eth::BigInt& maxFee);

}  // namespace app
