#pragma once
// A new password, asked for twice through the dialog service and turned into a derived key at
// once; the password itself is wiped. Used by the main key's password and by the encrypted files
// the program writes (wallet sets, keystore exports).
#include <optional>
#include <string>

#include "eth/keystore.hpp"

namespace app {

struct NewPassword {
    eth::KdfParams kdf;
    eth::DerivedKey key;
};

// Prompts "请输入新的<what>密码" and "请再次输入新的<what>密码". Nothing when the user cancels,
// and nothing after a message box when the password is empty ("密码不能为空") or the two differ
// ("两次输入的密码不一致").
std::optional<NewPassword> askNewPassword(const std::string& what);

// The parameters of a new derivation: scrypt as ethers.js writes it with a fresh salt, unless a
// test made them cheaper.
eth::KdfParams newPasswordKdf();
void setNewPasswordKdfForTesting(std::optional<eth::KdfParams> params);

}  // namespace app
