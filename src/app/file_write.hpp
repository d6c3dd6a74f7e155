#pragma once
// Writing a file whole or not at all: a temporary file beside the target, flushed to disk and put
// in place with one rename (or one link, for a file that must not exist yet).
#include <string>
#include <string_view>

#include "eth/result.hpp"

namespace app {

// A file operation's failure in the user's words: what failed, then why, e.g. "无法创建文件：没有权限".
std::string fileErrorText(std::string_view what, int err);
// Where writeFileAtomically failed: making the file, or putting the data in place.
enum class WriteStage { Create, Write };
// Writes data to a temporary file beside path (mode as given), flushes it to disk and renames
// it over path. On failure path is untouched, the temporary file removed and *failedAt set.
[[nodiscard]] eth::Result<void> writeFileAtomically(const std::string& path, std::string_view data,
                                                    unsigned mode = 0600, WriteStage* failedAt = nullptr);

// As writeFileAtomically, but the file must not exist yet: it is created whole or not at all, and an
// existing file (of any kind) is never replaced: then false. path is not followed as a link.
[[nodiscard]] eth::Result<bool> createFileExclusively(const std::string& path, std::string_view data,
                                                      unsigned mode = 0600, WriteStage* failedAt = nullptr);

}  // namespace app
