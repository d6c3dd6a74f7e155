#pragma once
// What the parts of the ABI code (types, codec, interfaces, JSON values) share; not for use
// outside src/eth/abi_*.cpp.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "eth/abi.hpp"

namespace eth::abi::detail {

// Types (abi_type.cpp).
bool isIdentStart(char c);
bool isIdentChar(char c);
Result<std::vector<Param>> paramsFromJson(const nlohmann::json& entry, const char* key);
std::string joinTypes(const std::vector<Type>& types);
std::vector<Type> typesOf(const std::vector<Param>& ps);

// Codec (abi_codec.cpp).
std::string typeName(const Type& t);
Result<void> checkRange(const Type& t, const BigInt& v);
Error shapeError(const Type& t, const Value& v);
Selector selectorOf(const Hash32& h);

// JSON (abi_json.cpp).
Result<nlohmann::json> parseJsonText(std::string_view text, const char* what);

}  // namespace eth::abi::detail
