#pragma once
// What a signed transaction is, told by its call: the journal's action, token, coin and venue. The
// helper contract's trades, ERC-20 approvals and transfers, the launchpad's creation and plain
// native transfers are known; anything else is "其他". A caller's label (空投, 归集) wins over the
// action read from the call.
#include <string>

#include "app/journal_row.hpp"
#include "eth/transaction.hpp"

namespace app {

struct CallSense {
    std::string action;
    std::string token;  // EIP-55, empty when none
    std::string coin;   // empty: the native coin (or unknown until the receipt tells)
    std::string venue;
    bool batchSale = false;  // a helper-contract sale for many wallets: its call is kept for the receipt
};

CallSense senseCall(const eth::DynamicFeeTx& tx, const std::string& label);

// The helper contract's fee terms of a batch sale (rate in ten-thousandths, bounds), from its call.
struct BatchFeeTerms {
    bool batch = false;  // the call was a batch sale
    int64_t bps = 0;
    eth::BigInt minFee, maxFee;
    bool charged = false;  // false: the sale takes no fee (V3 batches)
};
BatchFeeTerms batchFeeTerms(const eth::Bytes& callData);

}  // namespace app
