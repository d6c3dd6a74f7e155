// The home list's wallets written under a password: 保存加密 (the whole list as one encrypted
// wallet set) and 导出密钥文件 (the checked wallets as keystore files).
#include <ctime>

#include "app/dialogs.hpp"
#include "features/home/home_batch.hpp"
#include "features/wallet_tools/sealed_files.hpp"

namespace home {

namespace {

// The keys of these wallets, in this order (wallets without a record are skipped).
std::vector<eth::PrivateKey> keysOf(const AccountMap& accounts, const std::vector<eth::Address>& wallets) {
    std::vector<eth::PrivateKey> keys;
    for (const eth::Address& a : wallets)
        if (auto it = accounts.find(a); it != accounts.end()) keys.push_back(it->second.Key);
    return keys;
}

}  // namespace

void HomeBatch::SaveEncrypted() {
    if (!view_) return;
    const std::vector<eth::Address> wallets = list_.wallets();
    std::vector<eth::PrivateKey> keys;
    {
        HomeLock lock(homeDataLock());
        keys = keysOf(accounts_, wallets);
    }
    if (keys.empty()) {
        app::ShowMessage("列表中没有账号");
        return;
    }
    runTask([keys = std::move(keys)] { tools::SaveEncryptedSet(keys, std::time(nullptr)); });
}

void HomeBatch::ExportKeystore() {
    if (!view_) return;
    const std::vector<eth::Address> wallets = checkedAddresses();
    std::vector<eth::PrivateKey> keys;
    {
        HomeLock lock(homeDataLock());
        keys = keysOf(accounts_, wallets);
    }
    if (keys.empty()) {
        app::ShowMessage("没有选择账号");
        return;
    }
    runTask([keys = std::move(keys)] { tools::ExportKeystores(keys, std::time(nullptr)); });
}

}  // namespace home
