/*
 * Keeps two process-wide flags, false until the set-up raises them, and answers from them whether
 * a network action may start. They are atomic, so threads can set and read them without a lock.
 */
#include "app/readiness.hpp"

#include <atomic>

#include "app/logger.hpp"

namespace app {

namespace {
std::atomic<bool> clientPresent{false};
std::atomic<bool> walletReady{false};
}  // namespace

void setRpcClientPresent(bool present) { clientPresent.store(present); }
void setMainWalletReady(bool ready) { walletReady.store(ready); }
bool rpcClientPresent() { return clientPresent.load(); }
bool mainWalletReady() { return walletReady.load(); }

bool CheckConnection() {
    if (clientPresent.load()) return true;
    logPrint("还未初始化节点");
    return false;
}

// The client is tested first, so when both are missing only the node message is logged.
bool CheckInit() {
    if (!clientPresent.load()) {
        logPrint("还未初始化节点");
        return false;
    }
    if (!walletReady.load()) {
        logPrint("还未初始化主账号信息");
        return false;
    }
    return true;
}

}  // namespace app
