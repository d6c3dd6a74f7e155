// A line of a wallet list: whatever it holds, parsing by every rule ends with a key or an error that
// repeats nothing of the line, and the chosen field is a piece of the line.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "features/common/key_line.hpp"
#include "features/common/text_fields.hpp"

namespace {

bool keyLike(std::string_view text) {
    return text.size() >= 32 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool inside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (!inside(common::trimSpace(line), line)) std::abort();
    for (auto rule : {common::KeyField::Import, common::KeyField::SecondOrOnly, common::KeyField::FirstKey}) {
        auto key = common::parseKeyLine(line, rule);
        const auto field = common::keyField(line, rule);
        if (field && !inside(*field, line)) std::abort();
        // A key-like run of 32 hex digits or more never shows up in the error.
        if (!key && field) {
            const std::string_view text = common::keyText(*field);
            if (keyLike(text) && key.error().message.find(text.substr(0, 32)) != std::string::npos) std::abort();
        }
        // The rule that looks for a key finds one exactly when it names a field.
        if (rule == common::KeyField::FirstKey && bool(key) != bool(field)) std::abort();
    }
    if (auto fields = common::amountKeyLine(line);
        fields && (!inside(fields->amount, line) || !inside(fields->key, line)))
        std::abort();
    return 0;
}
