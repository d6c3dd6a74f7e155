#pragma once
// The tools' wallet lists: a memo's lines, list files read (their lines wiped when dropped), the keys
// of a list's lines and the wallets a list takes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eth/address.hpp"
#include "eth/keys.hpp"
#include "eth/secret_text.hpp"

namespace tools {

// The lines of a memo's text: LF ends a line, a CR before it is dropped, and a line end at the very
// end of the text opens no further line. An empty text has no line.
std::vector<std::string> memoLines(std::string_view text);

// The lines of a key list: each wallet once and the main wallet left out (as takenOnce), each
// key as PrivateKeyHex prints it; logs "账号数量" and their count.
std::vector<std::string> walletKeyLines(const std::vector<eth::PrivateKey>& keys,
                                        const std::optional<eth::Address>& main);

// The lines of a chosen list file, after logging "文件读取成功"; nothing after logging
// "文件读取错误" and the error. The lines may hold keys: they are wiped when dropped.
std::optional<eth::SecretLines> readListFile(const std::string& path);
// The same for a list of keys: a plain key file, an encrypted wallet set, a keystore file or a
// folder of them (common/key_source.hpp; a sealed one asks for its password once).
std::optional<eth::SecretLines> readKeyListFile(const std::string& path);

// The keys of a wallet list's lines for a balance query: each line trimmed and split at "----", the
// only field or else the second, one leading "0x" removed. Empty when a line is empty, or after
// logging "账号解析错误" and the error when a key does not parse.
std::vector<eth::PrivateKey> keysOfLines(const std::vector<std::string>& lines);

// Which of the wallets a list takes, in order: the main wallet left out (logging
// "文件中包含主账号，已排除"), each address once.
std::vector<size_t> takenOnce(const std::vector<eth::Address>& wallets, const std::optional<eth::Address>& main);

}  // namespace tools
