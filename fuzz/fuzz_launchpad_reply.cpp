// The launchpad web API's replies: the envelope of the nonce, sign-in and upload answers, the
// creation answer, and the salt read out of its "createArg". A reply is decoded or refused, never
// a crash; a salt is only ever read from inside the bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "net/launchpad_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)net::decodeHttpResp(body);
    if (auto created = net::decodeMemeCreateResp(body)) (void)net::createArgSalt(created->data.createArg);
    // The raw input as a createArg too, so the offset arithmetic sees every shape of word.
    (void)net::createArgSalt(body);
    return 0;
}
