#pragma once
// A bound on the nesting of JSON text from outside, checked before it is parsed: a reply nested
// deep enough would otherwise be copied and destroyed recursively.
#include <cstddef>
#include <string_view>

namespace eth {

inline constexpr int kMaxJsonDepth = 64;

// Whether no array or object in the text is nested deeper than maxDepth (brackets inside strings
// do not count). Says nothing about whether the text is valid JSON.
bool jsonDepthWithin(std::string_view text, int maxDepth = kMaxJsonDepth) noexcept;

}  // namespace eth
