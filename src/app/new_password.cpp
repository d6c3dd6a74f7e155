/*
 * Turns a password typed twice into a derived key and the parameters needed to derive it again.
 * The parameters come from newPasswordKdf, where a test may have replaced the scrypt default.
 */
#include "app/new_password.hpp"

#include <mutex>

#include "app/dialogs.hpp"

namespace app {

namespace {
std::mutex mu;
std::optional<eth::KdfParams>& testKdf() {
    static std::optional<eth::KdfParams> params;
    return params;
}
}  // namespace

eth::KdfParams newPasswordKdf() {
    std::optional<eth::KdfParams> test;
    {
        std::lock_guard lock(mu);
        test = testKdf();
    }
    eth::KdfParams fresh = eth::freshKdf(test ? test->kind : eth::KdfKind::Scrypt);
    if (!test) return fresh;
    // Test parameters get a new salt too; only their other values are reused.
    test->salt = fresh.salt;
    return *test;
}

void setNewPasswordKdfForTesting(std::optional<eth::KdfParams> params) {
    std::lock_guard lock(mu);
    testKdf() = std::move(params);
}

std::optional<NewPassword> askNewPassword(const std::string& what) {
    std::optional<eth::SecretText> first = AskPassword("请输入新的" + what + "密码");
    if (!first) return std::nullopt;
    if (first->empty()) {
        ShowMessage("密码不能为空");
        return std::nullopt;
    }
    std::optional<eth::SecretText> second = AskPassword("请再次输入新的" + what + "密码");
    if (!second) return std::nullopt;
    if (first->view() != second->view()) {
        ShowMessage("两次输入的密码不一致");
        return std::nullopt;
    }
    // The repeat is wiped once it has matched; the first entry is needed until the derivation and
    // is wiped before its result is checked, so a failure wipes it too.
    second->wipe();
    NewPassword made{newPasswordKdf(), {}};
    auto derived = eth::deriveKey(made.kdf, first->view());
    first->wipe();
    if (!derived) {
        ShowMessage("设置密码失败");
        return std::nullopt;
    }
    made.key = *derived;
    return made;
}

}  // namespace app
