#pragma once
// Text that holds key material (a typed private key): its bytes are wiped when it is dropped,
// replaced or moved from, so no copy of the key's text outlives its use. Copies are explicit.
#include <string>
#include <string_view>
#include <vector>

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

    friend bool operator==(const SecretText& a, const SecretText& b) { return a.text_ == b.text_; }

private:
    std::string text_;
};

// Lines that hold key text (a key list read from a file): every line is wiped when they are dropped.
class SecretLines {
public:
    SecretLines() = default;
    explicit SecretLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    SecretLines(SecretLines&& o) noexcept : lines_(std::move(o.lines_)) { o.wipe(); }
    SecretLines& operator=(SecretLines&& o) noexcept;
    SecretLines(const SecretLines&) = delete;
    SecretLines& operator=(const SecretLines&) = delete;
    ~SecretLines() { wipe(); }

    const std::vector<std::string>& lines() const { return lines_; }
    auto begin() const { return lines_.begin(); }
    auto end() const { return lines_.end(); }
    size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    void wipe() noexcept;

private:
    std::vector<std::string> lines_;
};

// Overwrites a plain string's bytes (one that briefly held key text) and empties it.
void wipeString(std::string& text) noexcept;

}  // namespace eth
