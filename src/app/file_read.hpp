#pragma once
// Reading a whole file the user named, safely: only a regular file (a link followed only to one),
// opened without blocking on a FIFO or a device, and at most a given size.
#include <cstddef>
#include <string>

#include "eth/result.hpp"

namespace app {

// The file's bytes; failures in the user's words ("文件无法读取：…", "文件过大").
eth::Result<std::string> readRegularFile(const std::string& path, size_t maxBytes);

}  // namespace app
