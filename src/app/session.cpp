/*
 * Gathers the process-wide settings into one Session value and counts how often that is done.
 */
#include "app/session.hpp"

#include <atomic>

#include "app/connection.hpp"

namespace app {

namespace {
std::atomic<uint64_t> taken{0};
}  // namespace

Session currentSession() {
    taken.fetch_add(1, std::memory_order_relaxed);
    Session s;
    s.chain = currentChain();
    s.fees = feeSchedule();
    s.feeReceiver = feeReceiver();
    // One connection() result supplies the node, endpoint, chain ID, helper binding, key and web
    // client, so they stem from the same read.
    Connection c = connection();
    s.rpc = c.rpc;
    s.node = c.node;
    s.chainId = c.chainId;
    s.relay = currentRelay();
    s.cps = c.cps;
    s.mainKey = c.mainKey;
    s.mainBalance = mainWalletBalance();
    s.pad = launchpadSettings();
    s.web = c.web;
    return s;
}

uint64_t sessionsTaken() { return taken.load(std::memory_order_relaxed); }

}  // namespace app
