#pragma once
// The user's words for a failure. The layers below write their errors for the program's developers
// (method names, the node's own message, revert data in hex); a log line or a message box shows,
// after its label, a short Chinese phrase instead. This is the one place that turns the one into the
// other: the log's printing of an error value goes through it.
#include <optional>
#include <string>
#include <string_view>

#include "eth/bytes.hpp"
#include "eth/result.hpp"

namespace app {

// The phrase for an error: a contract's revert reason (revertReasonText), else what kind of failure
// it was (the node unreachable, a refusal of the node, an answer that does not read, ...). A text
// that is already the program's own Chinese is kept as it is.
std::string reasonText(const eth::Error& error);

// A contract's revert reason in the user's words: 滑点, 余额不足 and 未授权 where the program knows
// the reason, a phrase for the helper contract's other reasons, else the contract's own text (cut to
// one short printable line); "合约拒绝执行" when the contract gave none.
std::string revertReasonText(std::string_view reason);

// The reason carried by revert data: the text of Error(string), a phrase for Panic(uint256) and the
// token errors of the common libraries; nothing for other data.
std::optional<std::string> revertDataReason(eth::ByteView data);

}  // namespace app
