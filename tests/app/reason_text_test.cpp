// The phrase a log line or a message box shows after its label for an error of the lower layers.
#include "app/reason_text.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ReasonText, EveryErrorBecomesAShortChinesePhraseAndTheProgramsOwnTextsStay) {
    using K = eth::ErrorKind;
    struct Case {
        const char* error;
        const char* phrase;
        K kind = K::Other;
    } cases[] = {
        // The program's own refusals, Latin names and numbers inside them included, stay as written.
        {"节点的链ID是1，与所选链BSC的链ID31337不符，请更换RPC地址",
         "节点的链ID是1，与所选链BSC的链ID31337不符，请更换RPC地址"},
        {"余额不足", "余额不足"},
        {"", "未知错误"},
        // Revert reasons, from the node's text and from the revert data (Error(string) "Cps: slippage").
        {"queryPool: execution reverted: Cps: no V2 pair", "没有V2池子"},
        {"execution reverted: Pancake: INSUFFICIENT_OUTPUT_AMOUNT", "滑点"},
        {"execution reverted: ERC20: transfer amount exceeds allowance", "未授权"},
        {"execution reverted (data 0x08c379a00000000000000000000000000000000000000000000000000000000000000020000000000000000000000000"
         "000000000000000000000000000000000000000d4370733a20736c697070616765000000000000000000000000000000"
         "00000000)",
         "滑点"},
        {"execution reverted", "合约拒绝执行"},
        // Failures of the node or the link.
        {"insufficient funds for gas * price + value", "余额不足"},
        {"nonce too low", "交易已发送过"},
        {"no connection to a node", "未连接节点"},
        {"nonce too low", "交易已发送过", K::NonceUsed},
        {"eth_sendRawTransaction: already taken", "交易已发送过", K::NonceUsed},
        // How the request failed is told by its kind, whatever its text says.
        {"POST http://127.0.0.1:1 failed: Couldn't connect to server", "网络连接失败", K::Unreachable},
        {"POST https://node failed: reply truncated", "网络连接失败", K::ReplyCut},
        {"POST https://node failed: reply too large (limit 10 bytes)", "网络连接失败", K::ReplyTooLarge},
        {"POST https://node failed: timed out after 10 ms", "请求超时", K::Timeout},
        {"eth_call: HTTP status 502", "节点请求失败", K::HttpStatus},
        {"rate limited (HTTP status 429)", "节点请求失败", K::HttpStatus},
        {"insufficient funds for gas (HTTP status 400)", "余额不足", K::HttpStatus},  // the node's reason first
        {"eth_call: invalid JSON in reply", "返回数据错误", K::BadReply},
        {"eth_chainId: unexpected result (quantity does not fit in 64 bits)", "返回数据错误", K::BadReply},
        // Words alone make no network failure: a failure of another kind that happens to say them.
        {"decoding failed: could not connect the pieces", "操作失败"},
        {"Cps: timeout", "操作失败"},
        {"something nobody foresaw", "操作失败"},
        // Keystores and wallet sets.
        {"keystore: unknown kdf", "密钥文件格式错误"},
        {"wallet set: not a JSON object", "密钥文件格式错误"},
        {"keystore: the key does not match the address", "私钥与地址不符"},
        {"keystore: scrypt needs more memory than allowed", "密钥文件参数超出限制"},
    };
    for (const Case& c : cases) EXPECT_EQ(app::reasonText(eth::Error{c.error, c.kind}), c.phrase) << c.error;
    EXPECT_EQ(app::reasonText(eth::Error{"keystore: wrong password or damaged file", eth::ErrorKind::WrongPassword}),
              "密码错误或文件已损坏");
}

}  // namespace
