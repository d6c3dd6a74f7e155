#pragma once
// The text of "evm.conf": the compact JSON of ConfigInfo, PKCS#7-padded and encrypted with
// AES-128-CBC, the key doubling as the IV. Every buffer that holds the plaintext is wiped.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/config_record.hpp"
#include "eth/result.hpp"

namespace app {

// n bytes of value n appended, 1 <= n <= blockSize.
std::string pkcs7Padding(std::string_view data, size_t blockSize);
// Pads and encrypts with AES-128-CBC, IV = key. The key must be 16 bytes.
[[nodiscard]] eth::Result<std::string> AesEncrypt(std::string_view plaintext, std::string_view key);
// Decrypts and removes the padding. Empty input: "加密字符串错误！". A length that is not a
// multiple of 16, or a padding that is not n bytes of value n with 1 <= n <= 16, is an error.
[[nodiscard]] eth::Result<std::string> AesDecrypt(std::string_view ciphertext, std::string_view key);

// Compact JSON, keys in declaration order.
std::string encodeConfig(const ConfigInfo& config);
// Unknown keys are ignored, missing or null ones keep the empty value; a value of the wrong
// type, an integer outside 32 bits or text that is not one JSON object is an error.
// Field by field: a value of the wrong type or out of range keeps its default and is named in
// `skipped` ("home_page.Router"); so does a record that is not an object. Invalid UTF-8 and lone
// surrogate escapes read as U+FFFD. Fails only for text that is not one JSON object (or null), or
// that is nested deeper than the input bound.
[[nodiscard]] eth::Result<ConfigInfo> decodeConfig(std::string_view json,
                                                   std::vector<std::string>* skipped = nullptr) noexcept;

// Replaces invalid UTF-8 sequences, and \u escapes of unpaired surrogates inside strings, with U+FFFD.
std::string repairJsonText(std::string_view json);

}  // namespace app
