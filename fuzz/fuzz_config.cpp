// The decrypted configuration: any text reads as a record (bad fields at their defaults) or as
// unreadable, and a record read once survives a save and a second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/config_codec.hpp"
#include "app/config_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto config = app::decodeConfig(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!config) return 0;
    auto again = app::decodeConfig(app::encodeConfig(*config));
    if (!again || !(*again == *config)) std::abort();
    return 0;
}
