#pragma once
// dravolk-cli wallet encrypt / wallet decrypt: keystore (version 3) files on the command line.
// The password comes from --password-file F (its first line) or from DRAVOLK_PASSWORD, never from
// an argument, which other users of the machine can read.
#include <functional>
#include <string>
#include <vector>

#include "eth/result.hpp"
#include "eth/secret_text.hpp"

namespace cli {

// `args` after "wallet": encrypt [--kdf scrypt|pbkdf2] [--password-file F] (the key read whole by
// readKey, "0x" allowed) or decrypt FILE [--password-file F]. Returns the keystore JSON or the
// key's 64 hex digits; error texts hold neither key nor password.
[[nodiscard]] eth::Result<eth::SecretText> runWalletKeystore(const std::vector<std::string>& args,
                                                             const std::function<std::string()>& readKey);

// The password of a command: the file's first line (a trailing CR dropped), else DRAVOLK_PASSWORD.
[[nodiscard]] eth::Result<eth::SecretText> commandPassword(const std::string& passwordFile);

}  // namespace cli
