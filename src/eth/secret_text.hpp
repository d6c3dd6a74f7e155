#pragma once
// Text that holds key material (a typed private key): its bytes are wiped when it is dropped,
// replaced or moved from, so no copy of the key's text outlives its use. Copies are explicit.
#include <string>
#include <string_view>

namespace eth {

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string text) : text_(std::move(text)) {}
    SecretText(SecretText&& o) noexcept : text_(std::move(o.text_)) { o.wipe(); }
    SecretText& operator=(SecretText&& o) noexcept;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { wipe(); }

    SecretText copy() const { return SecretText(text_); }
    std::string_view view() const { return text_; }
    bool empty() const { return text_.empty(); }
    // Overwrites the text's bytes and empties it.
    void wipe() noexcept;

private:
    std::string text_;
};

// Overwrites a plain string's bytes (one that briefly held key text) and empties it.
void wipeString(std::string& text) noexcept;

}  // namespace eth
