/*
 * Compiles a typed prefix and suffix into a fast test on hash words. make checks both texts, lays
 * them over the 40 address digits and turns the result into masks and values, which the header's
 * nibble test reads without building any text. The masks carry no letter case, so whatever passes
 * them still has to go through matches. The same pass counts the fixed digits and letters, from
 * which expectedCandidates gets the mean effort.
 */
#include "eth/vanity_pattern.hpp"

#include <array>
#include <cmath>

#include "eth/amounts.hpp"

namespace eth {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isLetter(char c) { return hexValue(c) >= 10; }

bool allHex(std::string_view s) {
    for (char c : s)
        if (hexValue(c) < 0) return false;
    return true;
}

}  // namespace

tl::expected<VanityPattern, VanityPatternError> VanityPattern::make(std::string_view prefix, std::string_view suffix,
                                                                    bool caseSensitive) {
    using E = VanityPatternError;
    if (!allHex(prefix)) return tl::unexpected(E::PrefixNotHex);
    if (!allHex(suffix)) return tl::unexpected(E::SuffixNotHex);
    // The lengths must be bounded before place runs: it indexes wanted unchecked, and for a longer
    // suffix kAddressDigits - suffix.size() would wrap around.
    if (prefix.size() > kAddressDigits) return tl::unexpected(E::PrefixTooLong);
    if (suffix.size() > kAddressDigits) return tl::unexpected(E::SuffixTooLong);

    // The character each address digit must have (0: free), prefix and suffix laid over each other.
    std::array<char, kAddressDigits> wanted{};
    auto place = [&](size_t digit, char c) {
        char& slot = wanted[digit];
        if (slot == 0) {
            slot = c;
            return true;
        }
        if (hexValue(slot) != hexValue(c)) return false;
        // The same letter in two cases is a conflict only when the case counts.
        return !caseSensitive || !isLetter(c) || slot == c;
    };
    // The result can be ignored here: each prefix digit lands on a slot that is still free. Only
    // the suffix can meet a taken one, as when 39 prefix digits and 2 suffix digits share digit
    // 38.
    for (size_t i = 0; i < prefix.size(); ++i) place(i, prefix[i]);
    for (size_t i = 0; i < suffix.size(); ++i)
        if (!place(kAddressDigits - suffix.size() + i, suffix[i])) return tl::unexpected(E::PrefixSuffixConflict);

    VanityPattern p;
    p.prefix_ = std::string(prefix);
    p.suffix_ = std::string(suffix);
    p.caseSensitive_ = caseSensitive;
    for (size_t d = 0; d < kAddressDigits; ++d) {
        if (wanted[d] == 0) continue;
        ++p.fixedDigits_;
        if (caseSensitive && isLetter(wanted[d])) ++p.fixedCases_;
        // Digit d is the high (even d) or low nibble of address byte d/2, which is hash byte 12 + d/2.
        const size_t hashByte = 12 + d / 2;
        // Digit 0 is in hash byte 12, so shift 36 of mask_[0]; digit 39 is in byte 31, so shift 56
        // of mask_[2].
        const unsigned shift = unsigned(8 * (hashByte % 8) + (d % 2 == 0 ? 4 : 0));
        p.mask_[hashByte / 8 - 1] |= uint64_t(0xF) << shift;
        p.value_[hashByte / 8 - 1] |= uint64_t(hexValue(wanted[d])) << shift;
    }
    return p;
}

bool VanityPattern::matches(std::string_view checksumAddress) const {
    return HasPrefix(checksumAddress, prefix_, caseSensitive_) && HasSuffix(checksumAddress, suffix_, caseSensitive_);
}

double VanityPattern::expectedCandidates() const {
    // A case-sensitive "a1" gives 16^2 * 2 = 512. Doubles are needed because 40 fixed digits give
    // 2^160.
    return std::pow(16.0, double(fixedDigits_)) * std::pow(2.0, double(fixedCases_));
}

const char* describe(VanityPatternError error) {
    switch (error) {
        case VanityPatternError::PrefixNotHex: return "the prefix may hold only hex digits (0-9, a-f, A-F)";
        case VanityPatternError::SuffixNotHex: return "the suffix may hold only hex digits (0-9, a-f, A-F)";
        case VanityPatternError::PrefixTooLong: return "the prefix is longer than the 40 digits of an address";
        case VanityPatternError::SuffixTooLong: return "the suffix is longer than the 40 digits of an address";
        case VanityPatternError::PrefixSuffixConflict: return "the prefix and the suffix overlap and disagree";
    }
    return "invalid pattern";
}

}  // namespace eth
