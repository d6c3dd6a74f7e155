// A line of a key file: whatever it holds, parsing ends with a key or an error that repeats nothing
// of the line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "features/home/key_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    (void)home::splitFields(line);
    (void)home::trimSpace(line);
    auto key = home::parseKeyLine(line);
    if (!key && size >= 8 && key.error().message.find(line.substr(0, 8)) != std::string::npos) std::abort();
    return 0;
}
