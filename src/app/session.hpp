#pragma once
// What one user action works with, taken once at its start: the current chain record, the fee
// schedule and receiver, the connection's node (the one way to it, chain/node.hpp), the chain ID
// transactions are signed with, the helper-contract binding, the main wallet, the relay of the
// chain's bundles and the launchpad's settings. The program's session reads the process-wide
// state; tests build their own.
#include <cstdint>
#include <functional>
#include <memory>

#include "app/chain_table.hpp"
#include "app/launchpad_settings.hpp"
#include "chain/cps.hpp"
#include "chain/node.hpp"
#include "eth/keys.hpp"
#include "net/http_client.hpp"
#include "net/relay_client.hpp"
#include "net/rpc_client.hpp"

namespace app {

struct Session {
    ChainInfo chain;  // the current chain
    FeeSchedule fees;
    eth::Address feeReceiver;
    std::shared_ptr<chain::Node> node;               // null before the connection is set up
    std::shared_ptr<const net::RpcClient> rpc;       // the endpoint under the node (settings, probes)
    uint64_t chainId = 0;                            // the chain ID transactions are signed with
    net::RelaySettings relay;                        // where bundles go
    std::shared_ptr<const chain::Cps> cps;           // the helper binding of the connection
    std::shared_ptr<const eth::PrivateKey> mainKey;  // null before a main wallet is set
    eth::BigInt mainBalance{0};                      // wei, from the last main-wallet read
    LaunchpadSettings pad;                           // the launchpad's contracts and web address
    std::shared_ptr<const net::HttpClient> web;      // the launchpad's client; null: the caller's own
};

// The program's state now.
Session currentSession();
// Where a controller takes its session from: the program's, or a test's.
using SessionSource = std::function<Session()>;

// How many sessions the program has taken so far (the trade benchmark counts them per batch).
uint64_t sessionsTaken();

}  // namespace app
