#include "eth/secret_text.hpp"

#include <openssl/crypto.h>

namespace eth {

SecretText& SecretText::operator=(SecretText&& o) noexcept {
    if (this != &o) {
        wipe();
        text_ = std::move(o.text_);
        o.wipe();
    }
    return *this;
}

void SecretText::wipe() noexcept { wipeString(text_); }

SecretLines& SecretLines::operator=(SecretLines&& o) noexcept {
    if (this != &o) {
        wipe();
        lines_ = std::move(o.lines_);
        o.wipe();
    }
    return *this;
}

void SecretLines::wipe() noexcept {
    for (auto& line : lines_) wipeString(line);
    lines_.clear();
}

void wipeString(std::string& text) noexcept {
    // The whole buffer: a shorter text may have left key bytes past its end.
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace eth
