// RLP from outside: only canonical input decodes, and it encodes back to exactly the input.
#include <cstdint>
#include <cstdlib>

#include "eth/rlp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto item = eth::rlp::decode(eth::ByteView(data, size));
    if (!item) return 0;
    const eth::Bytes back = eth::rlp::encode(*item);
    if (back.size() != size || !std::equal(back.begin(), back.end(), data)) std::abort();
    return 0;
}
