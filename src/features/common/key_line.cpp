/*
 * Finds the key in a wallet-list line and parses it. parseKeyLine takes the field from keyField,
 * and parseKeyText strips it through keyText before parsing; the FirstKey rule has its own loop,
 * which returns the key it has just parsed.
 */
#include "features/common/key_line.hpp"

#include <vector>

#include "features/common/text_fields.hpp"

namespace common {

std::optional<std::string_view> keyField(std::string_view line, KeyField rule) {
    const std::vector<std::string_view> fields = splitFields(line);
    switch (rule) {
        // For "a----b----c" Import gives a and SecondOrOnly gives b; for "a----b" both give b.
        case KeyField::Import: return fields.size() == 2 ? fields[1] : fields[0];
        case KeyField::SecondOrOnly: return fields.size() == 1 ? fields[0] : fields[1];
        case KeyField::FirstKey:
            for (std::string_view field : fields)
                if (parseKeyText(field)) return field;
            return std::nullopt;
    }
    return std::nullopt;
}

std::string_view keyText(std::string_view field) {
    field = trimSpace(field);
    if (field.size() >= 2 && field[0] == '0' && field[1] == 'x') field.remove_prefix(2);
    return field;
}

eth::Result<eth::PrivateKey> parseKeyText(std::string_view field) { return eth::PrivateKey::parse(keyText(field)); }

eth::Result<eth::PrivateKey> parseKeyLine(std::string_view line, KeyField rule) {
    if (rule == KeyField::FirstKey) {
        for (std::string_view field : splitFields(line))
            if (auto key = parseKeyText(field)) return key;
        return eth::fail("no field holds a key");
    }
    // The dereference holds because FirstKey, the rule that can find no field, has returned above.
    return parseKeyText(*keyField(line, rule));
}

std::optional<AmountKeyLine> amountKeyLine(std::string_view line) {
    const std::vector<std::string_view> fields = splitFields(line);
    if (fields.size() != 2) return std::nullopt;
    return AmountKeyLine{fields[0], fields[1]};
}

}  // namespace common
