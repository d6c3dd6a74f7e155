// A line of a key file: whatever it holds, parsing ends with a key or an error that repeats nothing
// of the line.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "features/home/key_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    (void)home::splitFields(line);
    (void)home::trimSpace(line);
    auto key = home::parseKeyLine(line);
    // A key-like run of 32 hex digits or more never shows up in the error.
    const std::string_view text = home::keyText(line);
    const bool keyLike = text.size() >= 32 && std::all_of(text.begin(), text.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                         });
    if (!key && keyLike && key.error().message.find(text.substr(0, 32)) != std::string::npos) std::abort();
    return 0;
}
