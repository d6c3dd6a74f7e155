#pragma once
// What a key import was given, read into key-file lines: a plain key file (common/line_file.hpp), an
// encrypted wallet set or a keystore file (version 3), or a folder of keystore files. A sealed
// source asks for its password once (the dialog service) and yields "address----key" lines, so
// every reader (home list, collection, launch) applies its own line rules to them as to a file.
//
// A plain key file that the group or others may read logs one warning naming the file (never a
// key), as ssh does for its keys.
#include <functional>
#include <optional>
#include <string>

#include "eth/secret_text.hpp"
#include "features/common/line_file.hpp"

namespace common {

// Asks for the password of the named source; nothing when the user cancels.
using PasswordAsker = std::function<std::optional<eth::SecretText>(const std::string& prompt)>;

// The most files a folder of keystores may hold for one import.
inline constexpr size_t kMaxKeystoreFiles = 100000;

// Reads the source at path. The asker defaults to the process's dialog service. Errors: the
// password dialog cancelled ("已取消"), a wrong password (ErrorKind::WrongPassword), a sealed file
// that is not well formed, a folder without a keystore.
ReadLinesResult ReadKeySource(const std::string& path, const PasswordAsker& ask = {});

// Whether others than the owner may read the file (group or world bits): the warning's test.
bool readableByOthers(const std::string& path);

}  // namespace common
