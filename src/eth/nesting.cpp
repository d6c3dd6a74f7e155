/*
 * Scans the text once, byte by byte, with a counter in place of recursion, so deeply nested input
 * costs no stack and is refused at the first bracket too many.
 */
#include "eth/nesting.hpp"

namespace eth {

bool jsonDepthWithin(std::string_view text, int maxDepth) noexcept {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace eth
