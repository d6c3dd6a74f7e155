#pragma once
// Key files: plain text, one wallet per line, fields separated by "----".
//
// A line ends at LF; a CR right before it is dropped. The key is the second field when the line
// has exactly two fields, otherwise the first; white space around it is trimmed and one leading
// "0x" (lower-case x only) removed; the rest must be the 64 hex digits of a valid secp256k1 key.
// A line may hold at most 65,535 bytes before its line end (the last line of a file without a
// line end: 65,536). Error texts never contain the line or the key.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eth/keys.hpp"
#include "eth/result.hpp"

namespace home {

// The line buffer, line end included.
inline constexpr size_t kLineBufferSize = 65536;

// The lines hold key text: they are wiped when the result is dropped.
struct ReadLinesResult {
    std::vector<std::string> lines;  // every line as read, blank lines included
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

// Splits text at every "----".
std::vector<std::string_view> splitFields(std::string_view line);
// Trims white space (ASCII and the other Unicode white-space characters in UTF-8) from both ends.
std::string_view trimSpace(std::string_view text);
// The key text of a line: the field chosen as described above, trimmed, one "0x" removed.
std::string_view keyText(std::string_view line);
// The key of a line of the home list's import.
[[nodiscard]] eth::Result<eth::PrivateKey> parseKeyLine(std::string_view line);

}  // namespace home
