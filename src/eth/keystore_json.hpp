#pragma once
// The crypto section of eth/keystore.hpp as a JSON value, for the files that embed it (keystores,
// wallet sets). Inside the eth layer only.
#include <nlohmann/json.hpp>

#include "eth/keystore.hpp"

namespace eth {

nlohmann::json cryptoToJson(const Sealed& sealed);
[[nodiscard]] Result<Sealed> cryptoFromJson(const nlohmann::json& section);

}  // namespace eth
