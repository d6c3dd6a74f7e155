// ABI: a type list (the first line) and return data (the rest) from outside. Decoding either fails
// cleanly or gives values that encode back to data the same types decode to the same values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "eth/abi.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t newline = text.find('\n');
    if (newline == std::string_view::npos || newline > 512) return 0;
    auto types = eth::abi::parseTypeList(text.substr(0, newline));
    if (!types) return 0;
    const eth::ByteView payload(data + newline + 1, size - newline - 1);
    auto values = eth::abi::decode(*types, payload);
    if (!values) return 0;
    auto encoded = eth::abi::encode(*types, *values);
    if (!encoded) std::abort();
    auto again = eth::abi::decode(*types, *encoded);
    if (!again) std::abort();
    auto reencoded = eth::abi::encode(*types, *again);
    if (!reencoded || *reencoded != *encoded) std::abort();
    return 0;
}
