#pragma once
// The wallets of the home list, and the home data lock.
//
// The home data lock is one process-wide lock over the account map, each account's balances and
// flags, the token and pool fields of the home controller and the configurations of the automatic
// loops. It is held only for short reads and writes: never across a network call, and never while
// waiting for the UI thread (nor while a dialog is open).
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/keys.hpp"

namespace home {

std::mutex& homeDataLock();

// One wallet of the home list. It extends the wallet's key: it converts to the key wherever a
// signing key is expected.
struct Account {
    eth::PrivateKey Key;
    eth::Address Address;            // derived from the key
    bool Check = true;               // set at creation; selection lives in the row's check mark
    eth::BigInt EthBalance{0};        // wei
    eth::BigInt BaseTokenBalance{0};  // smallest units of the base token
    eth::BigInt TokenBalance{0};      // smallest units of the token
    bool BaseTokenApprove = false;    // the helper contract may spend the base token (buys)
    bool TokenApprove = false;        // the sells' spender may spend the token
    int64_t Ops = 0;                  // trade counter

    explicit Account(const eth::PrivateKey& key) : Key(key), Address(key.address()) {}
    Account(const eth::PrivateKey& key, const eth::Address& address) : Key(key), Address(address) {}
    operator const eth::PrivateKey&() const { return Key; }
};

struct AddressHash {
    size_t operator()(const eth::Address& a) const noexcept {
        size_t h;
        std::memcpy(&h, a.bytes.data() + 20 - sizeof h, sizeof h);
        return h;
    }
};

// From the wallet's address to its record; guarded by the home data lock.
using AccountMap = std::unordered_map<eth::Address, Account, AddressHash>;

}  // namespace home
