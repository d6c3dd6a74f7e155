#pragma once
// Built-in interface descriptions (JSON ABI texts) of the bound contracts.
#include <string_view>

namespace chain {

std::string_view cpsInterface();
std::string_view ercInterface();
std::string_view feeInterface();
std::string_view fourMemeManagerInterface();

}  // namespace chain
