/*
 * Holds the run's password protection of the main key in one State behind a mutex and decides from
 * it what a save writes. unlockMainKey has to run once the configuration is loaded: a keystore
 * there ends as Unlocked or Locked, while a plain key leaves the state alone. The set and remove
 * commands change only the state; the key takes its new form when storedMainKey next gets the key
 * text, so a save has to follow them.
 */
#include "app/main_key_password.hpp"

#include <mutex>

#include <openssl/crypto.h>

#include "app/config_file.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/new_password.hpp"
#include "app/startup_notices.hpp"

namespace app {

namespace {

constexpr int kTries = 3;

struct State {
    MainKeyProtection protection = MainKeyProtection::None;
    eth::KdfParams kdf;
    eth::DerivedKey derived;  // Unlocked: what the password derives with kdf
    eth::SecretText stored;   // the keystore last read or written (Unlocked, Locked)
};

// Guards state(). It is not recursive and keep locks it itself, so keep must be called without
// holding it.
std::mutex mu;
State& state() {
    static State s;
    return s;
}

// Replaces the state in one locked step. A null derived overwrites the held key with a default
// one, while a null kdf leaves the old parameters, which are used only under Unlocked.
void keep(MainKeyProtection protection, eth::SecretText stored, const eth::KdfParams* kdf = nullptr,
          const eth::DerivedKey* derived = nullptr) {
    std::lock_guard lock(mu);
    State& s = state();
    s.protection = protection;
    s.stored = std::move(stored);
    s.derived = derived ? *derived : eth::DerivedKey();
    if (kdf) s.kdf = *kdf;
}

// Asks for the current password and checks it against what the run holds.
bool currentPasswordGiven() {
    eth::KdfParams kdf;
    eth::DerivedKey held;
    {
        // Copies are taken so that the lock is not held while the dialog waits for the user and
        // the key is derived.
        std::lock_guard lock(mu);
        kdf = state().kdf;
        held = state().derived;
    }
    std::optional<eth::SecretText> password = AskPassword("请输入当前主账号密码");
    if (!password) return false;
    auto derived = eth::deriveKey(kdf, password->view());
    password->wipe();
    // CRYPTO_memcmp takes the same time wherever the bytes differ. A failed derivation is reported
    // as a wrong password.
    if (!derived || CRYPTO_memcmp(derived->bytes().data(), held.bytes().data(), held.bytes().size()) != 0) {
        ShowMessage("主账号密码错误");
        return false;
    }
    return true;
}

}  // namespace

MainKeyProtection mainKeyProtection() {
    std::lock_guard lock(mu);
    return state().protection;
}

void unlockMainKey() {
    eth::SecretText stored = std::move(loadedConfig().settingsPage.PrivateKey);
    if (!eth::looksLikeJson(stored.view())) return;
    auto file = eth::parseKeystore(stored.view());
    if (!file) {
        noteAtStart("主账号私钥无法读取:密钥文件格式错误,配置文件中的私钥保持不变", true);
    } else {
        // With kTries at 3 the first wrong password reports 2 tries left, the second 1, and the
        // third ends the loop. A cancel, a failed derivation or any other keystore error skips the
        // remaining tries and goes to Locked.
        for (int attempt = 1; attempt <= kTries; ++attempt) {
            std::optional<eth::SecretText> password = AskPassword("请输入主账号密码");
            if (!password) break;
            auto derived = eth::deriveKey(file->crypto.kdf, password->view());
            password->wipe();
            if (!derived) break;
            auto key = eth::openKeystore(*file, *derived);
            if (key) {
                // stored is moved away here, so this path must return: falling through would put
                // the moved-from text into a Locked state.
                keep(MainKeyProtection::Unlocked, std::move(stored), &file->crypto.kdf, &*derived);
                setLoadedMainKey(eth::SecretText(eth::PrivateKeyHex(*key)));
                noteAtStart("主账号已解锁");
                return;
            }
            if (key.error().kind != eth::ErrorKind::WrongPassword) break;
            if (attempt < kTries) ShowMessage("主账号密码错误,还可尝试" + std::to_string(kTries - attempt) + "次");
            else ShowMessage("主账号密码错误");
        }
        noteAtStart("主账号未解锁:配置文件中的私钥保持不变,重启程序后可再次输入密码", true);
    }
    // Reached by a keystore that does not parse as well as by a failed unlock.
    keep(MainKeyProtection::Locked, std::move(stored));
    setLoadedMainKey({});
}

eth::SecretText storedMainKey(std::string_view controlText) {
    std::lock_guard lock(mu);
    State& s = state();
    switch (s.protection) {
        case MainKeyProtection::None: return eth::SecretText(std::string(controlText));
        case MainKeyProtection::Locked: return s.stored.copy();
        case MainKeyProtection::Unlocked: break;
    }
    if (controlText.empty()) return {};
    auto key = eth::readPrivateKey(controlText);
    if (!key) return s.stored.copy();  // a typo is never written in the clear; the last stored key stays
    // Sealing uses the held key, so a save needs no prompt; keeping the result lets a later
    // unreadable text fall back to the newest key.
    s.stored = eth::SecretText(eth::keystoreJson(*key, s.derived, s.kdf));
    return s.stored.copy();
}

bool SetMainKeyPassword() {
    const MainKeyProtection now = mainKeyProtection();
    // Locked is refused because no derived key is held to check a current password against.
    if (now == MainKeyProtection::Locked) {
        ShowMessage("主账号未解锁,无法设置密码,请重启程序后输入密码");
        return false;
    }
    if (now == MainKeyProtection::Unlocked && !currentPasswordGiven()) return false;
    std::optional<NewPassword> made = askNewPassword("主账号");
    if (!made) return false;
    eth::SecretText stored;
    {
        std::lock_guard lock(mu);
        stored = state().stored.copy();
    }
    keep(MainKeyProtection::Unlocked, std::move(stored), &made->kdf, &made->key);
    return true;
}

bool RemoveMainKeyPassword() {
    const MainKeyProtection now = mainKeyProtection();
    if (now == MainKeyProtection::None) {
        ShowMessage("未设置主账号密码");
        return false;
    }
    if (now == MainKeyProtection::Locked) {
        ShowMessage("主账号未解锁,无法清除密码,请重启程序后输入密码");
        return false;
    }
    if (!currentPasswordGiven()) return false;
    // From here on storedMainKey returns the settings page's text as it is.
    keep(MainKeyProtection::None, {});
    return true;
}

void resetMainKeyProtection() { keep(MainKeyProtection::None, {}); }

}  // namespace app
