#pragma once
// One wallet of a trade batch: its key and what it trades, in smallest units (of the base currency
// on a buy, of the token on a sell).
#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/keys.hpp"

namespace home {

struct SwapAccountInfo {
    eth::PrivateKey Key;
    eth::Address Address;  // the key's address
    eth::BigInt Amount{0};
};

}  // namespace home
