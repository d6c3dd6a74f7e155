#pragma once
// One bound on the nesting of everything read from outside (JSON of files, replies and the command
// line; RLP), checked before anything walks it: deeper input is refused instead of being copied,
// destroyed or encoded recursively.
#include <cstddef>
#include <string_view>

namespace eth {

inline constexpr int kMaxNesting = 64;

// Whether no array or object in the text is nested deeper than maxDepth (brackets inside strings
// do not count). Says nothing about whether the text is valid JSON.
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxNesting) noexcept;

}  // namespace eth
