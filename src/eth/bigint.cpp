/*
 * Converts GMP integers to and from decimal or hex text and big-endian bytes. The byte forms carry
 * no sign, so toFixedBE refuses negatives itself and then pads what toMinimalBE returns.
 */
#include "eth/bigint.hpp"

namespace eth {

Result<BigInt> parseBigInt(std::string_view text) {
    if (text.empty()) return fail("empty number");
    std::string s(text);
    BigInt out;
    // A bare "0x" is too short for this branch and fails the decimal check on its 'x', as does
    // "-0x10".
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // Checked digit by digit because GMP's set_str ignores white space and would accept a sign
        // after the prefix.
        for (size_t i = 2; i < s.size(); ++i)
            if (!isxdigit(static_cast<unsigned char>(s[i]))) return fail("invalid hex number: " + s);
        if (out.set_str(s.substr(2), 16) != 0) return fail("invalid hex number: " + s);
        return out;
    }
    size_t start = (s[0] == '-') ? 1 : 0;
    if (start == s.size()) return fail("invalid number: " + s);
    for (size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return fail("invalid number: " + s);
    if (out.set_str(s, 10) != 0) return fail("invalid number: " + s);
    return out;
}

std::string toDec(const BigInt& x) { return x.get_str(10); }

BigInt fromBytesBE(ByteView data) {
    BigInt out;
    if (!data.empty()) mpz_import(out.get_mpz_t(), data.size(), 1, 1, 1, 0, data.data());
    return out;
}

Bytes toMinimalBE(const BigInt& x) {
    if (sgn(x) <= 0) return {};
    // The bit length rounded up to whole bytes: 256 has 9 bits, so n is 2.
    size_t n = (mpz_sizeinbase(x.get_mpz_t(), 2) + 7) / 8;
    Bytes out(n);
    size_t written = 0;
    mpz_export(out.data(), &written, 1, 1, 1, 0, x.get_mpz_t());
    out.resize(written);
    return out;
}

Result<Bytes> toFixedBE(const BigInt& x, size_t width) {
    // Has to come first: toMinimalBE returns no bytes for a negative, which would then be padded
    // into a zero.
    if (sgn(x) < 0) return fail("negative value");
    Bytes minimal = toMinimalBE(x);
    if (minimal.size() > width) return fail("value does not fit in " + std::to_string(width) + " bytes");
    Bytes out(width - minimal.size(), 0);
    out.insert(out.end(), minimal.begin(), minimal.end());
    return out;
}

BigInt pow10(unsigned long n) {
    BigInt out;
    mpz_ui_pow_ui(out.get_mpz_t(), 10, n);
    return out;
}

}  // namespace eth
