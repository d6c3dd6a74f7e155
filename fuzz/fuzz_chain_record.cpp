// A chain record from a user's chains file or the environment: decoded or refused, never a crash.
#include <cstdint>
#include <string_view>

#include "app/chain_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)app::decodeChainInfo(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
