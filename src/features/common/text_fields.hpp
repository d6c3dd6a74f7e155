#pragma once
// The texts users type or load: fields separated by "----", white space around them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Splits text at every "----".
std::vector<std::string_view> splitFields(std::string_view line);
// Trims white space (ASCII and the other Unicode white-space characters in UTF-8) from both ends.
std::string_view trimSpace(std::string_view text);
// The first n characters of a UTF-8 text (as printf's "%.10s" cuts by characters).
std::string firstChars(std::string_view text, size_t n);

}  // namespace common
