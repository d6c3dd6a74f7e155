#include "chain/endpoint.hpp"

#include <mutex>
#include <vector>

namespace chain {

namespace {

struct Published {
    std::shared_ptr<const net::RpcClient> rpc;
    uint64_t chainId = 0;
};

// Every client ever published stays alive here, so a pointer seen in a wait is never reused by a
// later client. The program publishes one per 保存: a handful over a run.
struct Registry {
    std::mutex mu;
    std::vector<Published> all;  // the last one is current
};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

}  // namespace

void publishEndpoint(std::shared_ptr<const net::RpcClient> rpc, uint64_t chainId) {
    if (!rpc) return;
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    r.all.push_back(Published{std::move(rpc), chainId});
}

std::shared_ptr<const net::RpcClient> followedEndpoint(const net::RpcClient& taken) {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    if (r.all.empty() || r.all.back().rpc.get() == &taken) return nullptr;
    for (const Published& p : r.all)
        if (p.rpc.get() == &taken) return p.chainId == r.all.back().chainId ? r.all.back().rpc : nullptr;
    return nullptr;
}

void resetEndpointsForTests() {
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    r.all.clear();
}

}  // namespace chain
