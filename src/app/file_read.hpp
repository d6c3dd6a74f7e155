#pragma once
// Reading a whole file the user named, safely: only a regular file (a link followed only to one),
// opened without blocking on a FIFO or a device, and at most a given size.
#include <cstddef>
#include <string>

#include "eth/result.hpp"

namespace app {

// What reading a file found, for callers that tell the cases apart.
struct FileRead {
    enum class Outcome { Read, Missing, NotRegular, TooLarge, Failed };
    Outcome outcome = Outcome::Failed;
    std::string data;      // the whole file (Read)
    bool regular = false;  // a regular file is there (Read, TooLarge, or Failed in the middle of reading)
    int error = 0;         // errno of a failed open (Failed)
};
FileRead readFileAtMost(const std::string& path, size_t maxBytes);

// The file's bytes; failures in the user's words ("文件无法读取：…", "文件过大").
eth::Result<std::string> readRegularFile(const std::string& path, size_t maxBytes);

}  // namespace app
