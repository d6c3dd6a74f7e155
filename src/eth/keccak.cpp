/*
 * Feeds the input to Crypto++'s Keccak_256 in one update and returns the digest.
 */
#include "eth/keccak.hpp"

#include <cryptopp/keccak.h>

namespace eth {

Hash32 keccak256(ByteView data) {
    CryptoPP::Keccak_256 h;
    h.Update(data.data(), data.size());
    Hash32 out;
    h.Final(out.data());
    return out;
}

}  // namespace eth
