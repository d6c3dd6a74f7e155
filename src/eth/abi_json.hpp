#pragma once
// The JSON value form of ABI values, as dravolk-cli reads and writes them.
//
// Integers are decimal strings (on input also JSON integers or 0x-hex strings), addresses
// 0x-hex (checksummed on output; mixed-case input must carry a valid checksum), bytes and
// bytesN 0x-hex, bool a JSON bool, strings JSON strings, tuples and arrays JSON arrays.
#include <nlohmann/json.hpp>

#include "eth/abi.hpp"

namespace eth::abi {

[[nodiscard]] Result<Value> valueFromJson(const Type& type, const nlohmann::json& j) noexcept;
[[nodiscard]] Result<nlohmann::json> valueToJson(const Type& type, const Value& v) noexcept;

// A JSON array of type texts, e.g. ["uint256","address[]","(uint256,address)"].
[[nodiscard]] Result<std::vector<Type>> typesFromJson(const nlohmann::json& j) noexcept;

[[nodiscard]] Result<Bytes> encodeJson(const nlohmann::json& types, const nlohmann::json& values) noexcept;
[[nodiscard]] Result<nlohmann::json> decodeJson(const nlohmann::json& types, ByteView data) noexcept;
// The same with both arguments given as JSON text.
[[nodiscard]] Result<Bytes> encodeJsonText(std::string_view typesJson, std::string_view valuesJson) noexcept;
[[nodiscard]] Result<nlohmann::json> decodeJsonText(std::string_view typesJson, ByteView data) noexcept;

}  // namespace eth::abi
