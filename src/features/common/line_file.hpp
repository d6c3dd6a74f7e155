#pragma once
// Reading a list file (keys or addresses, one per line) whole. A line ends at LF; a CR right before
// it is dropped. A line may hold at most 65,535 bytes before its line end (the last line of a file
// without a line end: 65,536). Error texts never contain a line.
#include <optional>
#include <string>
#include <vector>

#include "eth/result.hpp"

namespace common {

// The line buffer, line end included.
inline constexpr size_t kLineBufferSize = 65536;

// The lines hold key text: they are wiped when the result is dropped.
struct ReadLinesResult {
    std::vector<std::string> lines;   // every line as read, blank lines included
    std::optional<eth::Error> error;  // set when the file could not be read to its end

    ReadLinesResult() = default;
    ReadLinesResult(ReadLinesResult&&) = default;
    ReadLinesResult& operator=(ReadLinesResult&&) = default;
    ReadLinesResult(const ReadLinesResult&) = delete;
    ReadLinesResult& operator=(const ReadLinesResult&) = delete;
    ~ReadLinesResult();
};

// Reads the whole file. On a failure (cannot open, a line too long, a read error) the error comes
// with the lines read before it.
ReadLinesResult ReadLines(const std::string& path);

}  // namespace common
