/*
 * Converts token amounts between whole and smallest units, draws random integers of any size by
 * rejection, and reads the token address out of a text box.
 */
#include "features/wallet_tools/tool_amounts.hpp"

#include <chrono>

#include "app/logger.hpp"
#include "features/common/number_text.hpp"
#include "features/common/text_fields.hpp"

namespace tools {

// With 2 decimals, 1.239 becomes 123.9 and then 123.
eth::BigInt toUnits(const eth::Decimal& value, int decimals) { return value.shift(decimals).truncate(); }

std::string unitsText(const eth::BigInt& amount, int decimals) { return eth::Decimal(amount, -decimals).str(); }

eth::BigInt randomBelow(std::mt19937_64& gen, const eth::BigInt& bound) {
    if (sgn(bound) <= 0) return 0;
    // For a bound of 1000 this gives 10 bits, 1 word and 54 spare bits, so a draw lies in 0..1023
    // and 1000 to 1023 are drawn again. Reducing by modulo instead would favour small values.
    const size_t bits = mpz_sizeinbase(bound.get_mpz_t(), 2);
    const size_t words = (bits + 63) / 64;
    const size_t spare = words * 64 - bits;  // top bits of the first word dropped
    for (;;) {
        eth::BigInt x = 0;
        for (size_t w = 0; w < words; ++w) {
            uint64_t word = gen();
            if (w == 0 && spare) word >>= spare;
            x <<= 64;
            // Decimal text carries all 64 bits into the big integer whatever the width of unsigned
            // long.
            x += eth::BigInt(std::to_string(word));
        }
        if (x < bound) return x;
    }
}

std::mt19937_64 clockSeededGenerator() {
    auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return std::mt19937_64(static_cast<uint64_t>(seconds.count()));
}

std::optional<eth::Address> tokenFromText(std::string_view text) {
    if (common::trimSpace(text).empty()) {
        app::logPrint("未设置Token地址");
        return std::nullopt;
    }
    auto token = common::parseTokenAddress(text);
    if (!token) {
        app::logPrint("Token地址错误");
        return std::nullopt;
    }
    return *token;
}

}  // namespace tools
