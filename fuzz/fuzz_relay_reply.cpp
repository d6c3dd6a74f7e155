// A bundle relay's answer: a success or a failure line, never a crash; the relay's words are kept
// to one printable line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/relay_client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    net::HttpResponse response;
    response.status = data[0] < 128 ? 200 : 300 + data[0];
    response.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto outcome = net::bundleOutcome(response);
    for (char c : outcome.message)
        if (c == '\n' || c == '\r') std::abort();
    return 0;
}
