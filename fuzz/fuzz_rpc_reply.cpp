// A node's reply body under any status: a result or an error text, never a crash.
#include <cstdint>
#include <string>

#include "net/rpc_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const long status = data[0] < 200 ? 200 : data[0] * 2;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    auto result = net::decodeRpcReply("eth_call", status, body, 1);
    if (result) (void)result->dump();
    return 0;
}
