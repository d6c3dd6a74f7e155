#pragma once
// The wallets of the home list, and the home data lock.
//
// The home data lock is one process-wide lock over the account map, each account's balances and
// flags, the token and pool fields of the home controller and the configurations of the automatic
// loops. It is held only for short reads and writes: never across a network call, and never while
// waiting for the UI thread (nor while a dialog is open).
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/keys.hpp"

namespace home {

// The home data lock. It knows the thread holding it, so that code which must never run under it
// (walking the list's widgets, waiting for the UI thread) can check that it does not.
class HomeDataLock {
public:
    void lock() {
        mu_.lock();
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void unlock() {
        owner_.store(std::thread::id(), std::memory_order_relaxed);
        mu_.unlock();
    }
    bool heldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::mutex mu_;
    std::atomic<std::thread::id> owner_{};
};

HomeDataLock& homeDataLock();
using HomeLock = std::lock_guard<HomeDataLock>;

// One wallet of the home list. It extends the wallet's key: it converts to the key wherever a
// signing key is expected.
struct Account {
    eth::PrivateKey Key;
    eth::Address Address;             // derived from the key
    std::string AddressText;          // the address's checksummed text, as the list shows it
    bool Check = true;                // set at creation; the marks live in the AccountList
    eth::BigInt EthBalance{0};        // wei
    eth::BigInt BaseTokenBalance{0};  // smallest units of the base token
    eth::BigInt TokenBalance{0};      // smallest units of the token
    bool BaseTokenApprove = false;    // the helper contract may spend the base token (buys)
    bool TokenApprove = false;        // the sells' spender may spend the token
    int64_t Ops = 0;                  // trade counter

    explicit Account(const eth::PrivateKey& key) : Account(key, key.address()) {}
    Account(const eth::PrivateKey& key, const eth::Address& address, std::string text = {})
        : Key(key), Address(address), AddressText(text.empty() ? address.checksum() : std::move(text)) {}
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
