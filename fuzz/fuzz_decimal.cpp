// Decimal text as typed into amount boxes: a parsed value prints as text that parses to itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "eth/decimal.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    auto value = eth::Decimal::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) return 0;
    auto again = eth::Decimal::parse(value->str());
    if (!again || again->str() != value->str()) std::abort();
    return 0;
}
