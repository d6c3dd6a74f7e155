#pragma once
// The pattern of a vanity search: an address prefix and suffix in hex digits, matched as HasPrefix
// and HasSuffix do on the checksummed address, with or without case. A pattern that no address
// can match (a character that is not a hex digit, more than 40 digits, a prefix and a suffix that
// disagree where they overlap) is refused when it is made, so a search never runs forever.
//
// Candidates are first compared on their raw nibbles straight from the Keccak-256 words of the
// public key; only those that pass are put in checksum form and compared with their case.
#include <cstdint>
#include <string>
#include <string_view>

#include "eth/result.hpp"

namespace eth {

enum class VanityPatternError {
    PrefixNotHex,
    SuffixNotHex,
    PrefixTooLong,
    SuffixTooLong,
    PrefixSuffixConflict,
};

class VanityPattern {
public:
    static constexpr size_t kAddressDigits = 40;

    // The pattern as typed, or the reason that nothing could ever match it.
    static tl::expected<VanityPattern, VanityPatternError> make(std::string_view prefix, std::string_view suffix,
                                                                bool caseSensitive);

    // The raw nibbles of the address whose public key hashes to these first four Keccak-256 words
    // (little-endian, as keccak256Of64 gives them) agree with the pattern, ignoring case.
    bool nibblesMatch(const uint64_t hash[4]) const {
        return (hash[1] & mask_[0]) == value_[0] && (hash[2] & mask_[1]) == value_[1] &&
               (hash[3] & mask_[2]) == value_[2];
    }
    // The same test as masks and values over Keccak words 1..3 (word is 0..2), for vector code.
    uint64_t hashMask(int word) const { return mask_[word]; }
    uint64_t hashValue(int word) const { return value_[word]; }
    // The full test on the checksummed address text: HasPrefix and HasSuffix with the case flag.
    bool matches(std::string_view checksumAddress) const;

    const std::string& prefix() const { return prefix_; }
    const std::string& suffix() const { return suffix_; }
    bool caseSensitive() const { return caseSensitive_; }
    // The candidates compared per wallet found, on average: 16^n for the n hex digits whose value
    // is fixed (overlapping ones once), twice that for each letter whose case is fixed.
    double expectedCandidates() const;

private:
    VanityPattern() = default;

    std::string prefix_;
    std::string suffix_;
    bool caseSensitive_ = true;
    uint64_t mask_[3] = {0, 0, 0};  // over Keccak words 1..3; the address is bytes 12..31
    uint64_t value_[3] = {0, 0, 0};
    size_t fixedDigits_ = 0;  // hex digits whose value is fixed
    size_t fixedCases_ = 0;   // letters among them whose case is fixed
};

// An English description of the refusal (the command line's text).
const char* describe(VanityPatternError error);

}  // namespace eth
