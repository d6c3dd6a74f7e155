#pragma once
// Wallet-list lines that hold a key: fields separated by "----", one of them the key. Which field
// depends on the list (the rule); the key text of a field is trimmed and one leading "0x"
// (lower-case x only) removed, and must be the 64 hex digits of a valid secp256k1 key.
// Error texts never contain the line or the key.
#include <optional>
#include <string_view>

#include "eth/keys.hpp"
#include "eth/result.hpp"

namespace common {

// Which field of a line holds the key.
enum class KeyField {
    Import,        // the second of exactly two fields, otherwise the first (a key file's line)
    SecondOrOnly,  // the only field, otherwise the second (a list queried for balances)
    FirstKey,      // the first field whose key text is a key
};

// The field that holds the key, as written; nothing when the line has no such field.
std::optional<std::string_view> keyField(std::string_view line, KeyField rule);
// A field's key text: trimmed, one leading "0x" removed.
std::string_view keyText(std::string_view field);
// The key of a field's key text.
[[nodiscard]] eth::Result<eth::PrivateKey> parseKeyText(std::string_view field);
// The key of a line by the rule.
[[nodiscard]] eth::Result<eth::PrivateKey> parseKeyLine(std::string_view line, KeyField rule = KeyField::Import);

// A line of a list after its amounts were drawn, "amount----key": exactly two fields, as written.
struct AmountKeyLine {
    std::string_view amount;
    std::string_view key;
};
std::optional<AmountKeyLine> amountKeyLine(std::string_view line);

}  // namespace common
