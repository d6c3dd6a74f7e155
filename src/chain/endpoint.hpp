#pragma once
// The node the program talks to now, for work that started on an earlier one. A wait or a send
// under way keeps the client it was given until the user saves another endpoint for the same
// chain; from then on it asks the new one, so a batch whose link died ends once a working node
// is set. A client of another chain is never followed.
#include <cstdint>
#include <memory>

#include "net/rpc_client.hpp"

namespace chain {

// Makes rpc (serving chainId) the current node.
void publishEndpoint(std::shared_ptr<const net::RpcClient> rpc, uint64_t chainId);

// The client to use in place of `taken`: the current node when taken was published for the same
// chain and is no longer current; else nullptr (keep using taken).
std::shared_ptr<const net::RpcClient> followedEndpoint(const net::RpcClient& taken);

// Holds the client to use for one request: the followed one, or taken.
class EndpointRef {
public:
    explicit EndpointRef(const net::RpcClient& taken) : followed_(followedEndpoint(taken)), taken_(taken) {}
    const net::RpcClient& operator*() const { return followed_ ? *followed_ : taken_; }
    const net::RpcClient* operator->() const { return &**this; }

private:
    std::shared_ptr<const net::RpcClient> followed_;
    const net::RpcClient& taken_;
};

// Forgets every published node (tests).
void resetEndpointsForTests();

}  // namespace chain
