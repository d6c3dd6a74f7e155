/*
 * Turns developer-facing errors into short Chinese phrases through ordered tests where the first
 * match wins, so narrow patterns must stay ahead of broad ones. reasonText prefers revert data
 * found in the message, then the text after "execution reverted", and hands both to
 * revertReasonText; other errors are settled by their wording or kind. revertDataReason only
 * decodes bytes, and answers two token errors in English so that revertReasonText sorts them
 * together with contract texts.
 */
#include "app/reason_text.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace app {

namespace {

// Works byte by byte and keeps the length, so a position found in the result is valid in the
// original too. The cast matters because std::tolower is undefined for negative values.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool hasLatinLetters(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

// Holds a CJK ideograph (U+4E00–U+9FFF, lead bytes E4–E9 in UTF-8): a text already in the user's
// words, such as the program's own refusals or a node's Chinese message.
bool hasChinese(std::string_view s) {
    // The bound keeps both continuation bytes in range, so a character cut off at the end does not
    // count. 中 is E4 B8 AD and matches at its first byte.
    for (size_t i = 0; i + 2 < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0xE4 && c <= 0xE9 && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80)
            return true;
    }
    return false;
}

// One short printable line of a contract's own words.
std::string shortLine(std::string_view text) {
    // The limit counts bytes, not characters, and the ellipsis comes on top of it.
    constexpr size_t kMax = 80;
    std::string out;
    for (unsigned char c : text) out += c < 0x20 || c == 0x7f ? ' ' : char(c);
    if (out.size() > kMax) {
        // out[cut] is the first byte dropped, so stepping back over continuation bytes keeps UTF-8
        // whole: a three-byte character at bytes 79 to 81 moves the cut from 80 to 79 and goes
        // entirely.
        size_t cut = kMax;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
        out += "…";
    }
    return out;
}

// The helper contract's reasons (after "Cps: ") that are not slippage, balance or allowance.
const std::pair<const char*, const char*> kCpsReasons[] = {
    {"zero amount", "金额为零"},
    {"bad amount", "金额错误"},
    {"amounts differ", "金额错误"},
    {"value does not cover", "转入金额不足"},
    {"value differs", "转入金额不符"},
    {"no V2 pair", "没有V2池子"},
    {"no V3 pool", "没有V3池子"},
    {"pool has no slot0", "没有V3池子"},
    {"bad V3 path", "交易路径错误"},
    {"not a launchpad token", "不是FourMeme的Token"},
    {"token has left the curve", "当前Token已发射到Pancake"},
    {"not the curve's quote", "未找到指定代币的池子"},
    {"fee from the proceeds only", "手续费设置错误"},
    {"fee exceeds the proceeds", "手续费超过所得"},
    {"fee exceeds the amount", "手续费超过金额"},
    {"no fee receiver", "手续费设置错误"},
    {"negative fee rate", "手续费设置错误"},
    {"no accounts", "没有可用账号"},
    {"batch sells pay native", "不支持捆绑卖出"},
    {"bad group signature", "签名无效"},
    {"only the owner", "无权限"},
    {"reentrant call", "调用被拒绝"},
    {"unexpected swap callback", "调用被拒绝"},
    {"WETH address", "主币地址错误"},
};

// Reads the low 8 bytes of a 32-byte big-endian word. The caller must have checked that the word
// lies inside data, and uses highZero to make sure nothing is lost from the upper 24 bytes.
uint64_t word64(eth::ByteView data, size_t offset) {
    uint64_t v = 0;
    for (size_t i = offset + 24; i < offset + 32; ++i) v = (v << 8) | data[i];
    return v;
}

bool highZero(eth::ByteView data, size_t offset) {
    return std::all_of(data.begin() + offset, data.begin() + offset + 24, [](uint8_t b) { return b == 0; });
}

}  // namespace

std::optional<std::string> revertDataReason(eth::ByteView data) {
    if (data.size() < 4) return std::nullopt;
    const uint32_t selector = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    eth::ByteView args = data.subspan(4);
    switch (selector) {
        case 0x08c379a0: {  // Error(string)
            if (args.size() < 64 || !highZero(args, 0) || !highZero(args, 32)) return std::nullopt;
            const uint64_t offset = word64(args, 0);
            // Testing offset against the size first keeps the subtraction from wrapping; what
            // remains must hold the 32-byte length word.
            if (offset > args.size() || args.size() - offset < 32 || !highZero(args, offset)) return std::nullopt;
            const uint64_t length = word64(args, offset);
            // Data cut short (a node's message keeps only its beginning) keeps what it has.
            const size_t start = offset + 32;
            // A huge length is capped by the bytes present. For "zero amount" in the usual layout
            // the offset is 32, the length 11 and start 64, so of the 32 padded bytes 11 are kept.
            const size_t have = std::min<uint64_t>(length, args.size() - start);
            return std::string(reinterpret_cast<const char*>(args.data() + start), have);
        }
        case 0x4e487b71: return std::string("合约运算错误");            // Panic(uint256)
        // The word "balance" leads revertReasonText to 余额不足, as "allowance" in the next case leads
        // it to 未授权.
        case 0xe450d38c: return std::string("insufficient balance");    // ERC20InsufficientBalance
        case 0xfb8f41b2: return std::string("insufficient allowance");  // ERC20InsufficientAllowance
        default: return std::nullopt;
    }
}

std::string revertReasonText(std::string_view reason) {
    // Surrounding blanks and quotes are the node's, not the contract's.
    while (!reason.empty() && (reason.front() == ' ' || reason.front() == '"' || reason.front() == '\''))
        reason.remove_prefix(1);
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '"' || reason.back() == '\''))
        reason.remove_suffix(1);
    if (reason.empty()) return "合约拒绝执行";
    if (!hasLatinLetters(reason)) return shortLine(reason);
    const std::string l = lower(reason);
    if (has(l, "slippage") || has(l, "insufficient_output_amount") || has(l, "too little received") ||
        has(l, "too much requested") || has(l, "asks too much") || has(l, "nothing bought"))
        return "滑点";
    // Must come before the balance test: "ERC20: transfer amount exceeds allowance" would match
    // there as well and be shown as 余额不足.
    if (has(l, "allowance")) return "未授权";
    if (has(l, "balance") || has(l, "funds too low") || has(l, "transfer amount exceeds")) return "余额不足";
    if (has(l, "insufficient_liquidity")) return "流动性不足";
    constexpr std::string_view kCps = "Cps: ";
    // The prefix and the table entry must match exactly, case included: "Cps: no V3 pool" leaves
    // "no V3 pool" and gives 没有V3池子. A reason that is not in the table is shown in its own words.
    if (reason.substr(0, kCps.size()) == kCps) {
        const std::string_view rest = reason.substr(kCps.size());
        for (const auto& [text, phrase] : kCpsReasons)
            if (rest == text) return phrase;
    }
    return shortLine(reason);
}

std::string reasonText(const eth::Error& error) {
    const std::string& m = error.message;
    // A message without Latin letters, or with any Chinese, is returned unchanged and uncut.
    if (!hasLatinLetters(m) || hasChinese(m)) return m.empty() ? "未知错误" : m;
    // Revert data that our node client keeps as "(data 0x…)".
    if (size_t at = m.find("(data 0x"); at != std::string::npos) {
        // Skips the 6 characters of "(data " so that digits begins at "0x"; the scan for hex
        // digits starts after that prefix.
        size_t start = at + 6, end = start + 2;
        while (end < m.size() && std::isxdigit(static_cast<unsigned char>(m[end]))) ++end;
        std::string_view digits(m.data() + start, end - start);
        // Half a byte left by a shortened message is dropped: "0x08c37" becomes "0x08c3". Those
        // two bytes are too few for a selector, so the tests below decide instead.
        if (digits.size() % 2) digits.remove_suffix(1);
        if (auto bytes = eth::fromHex(digits))
            if (auto reason = revertDataReason(*bytes)) return revertReasonText(*reason);
    }
    // Has to precede the "keystore:" test, which would call a wrong password a format error.
    if (error.kind == eth::ErrorKind::WrongPassword) return "密码错误或文件已损坏";
    const std::string l = lower(m);
    if (l.starts_with("keystore:") || l.starts_with("wallet set:")) {
        if (has(l, "does not match")) return "私钥与地址不符";
        if (has(l, "memory") || has(l, "rounds") || has(l, "scrypt")) return "密钥文件参数超出限制";
        return "密钥文件格式错误";
    }
    if (has(l, "private key")) return "私钥格式错误";
    if (size_t at = l.find("execution reverted"); at != std::string::npos) {
        // 18 is the length of "execution reverted". From "execution reverted: Cps: no V3 pool
        // (data 0x)" the colon and the data part are removed, and revertReasonText trims the
        // blank. With nothing left it answers 合约拒绝执行.
        std::string_view rest = std::string_view(m).substr(at + 18);
        if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
        if (size_t data = rest.find(" (data"); data != std::string_view::npos) rest = rest.substr(0, data);
        if (size_t status = rest.find(" (HTTP status"); status != std::string_view::npos) rest = rest.substr(0, status);
        return revertReasonText(rest);
    }
    // Catches the other wordings of a revert, which carry no reason that could be read here.
    if (has(l, "reverted")) return "合约拒绝执行";
    if (has(l, "insufficient funds")) return "余额不足";
    if (has(l, "gas required exceeds") || has(l, "out of gas")) return "gas不足";
    if (error.kind == eth::ErrorKind::NonceUsed || has(l, "nonce too low") || has(l, "already known"))
        return "交易已发送过";
    if (has(l, "underpriced") || has(l, "fee cap") || has(l, "maxfeepergas")) return "gas价格过低";
    if (has(l, "no connection") || has(l, "no node")) return "未连接节点";
    // How the request itself failed, told by the transport below (net/http_client, net/rpc_client).
    switch (error.kind) {
        // The kind is consulted only after the wordings above, which say more than a general
        // transport failure; kinds not listed go on to the text tests below.
        case eth::ErrorKind::Timeout: return "请求超时";
        case eth::ErrorKind::HttpStatus: return "节点请求失败";
        case eth::ErrorKind::Unreachable:
        case eth::ErrorKind::ReplyCut:
        case eth::ErrorKind::ReplyTooLarge: return "网络连接失败";
        case eth::ErrorKind::BadReply: return "返回数据错误";
        default: break;
    }
    if (has(l, "no binding")) return "未设置合约地址";
    if (has(l, "endpoint") || has(l, "url")) return "节点地址错误";
    if (has(l, "not found")) return "节点无此数据";
    if (has(l, "slippage")) return "滑点设置错误";
    if (has(l, "json") || has(l, "reply") || has(l, "unexpected result") || has(l, "not a hex") || has(l, "expected") ||
        has(l, "results for"))
        return "返回数据错误";
    // Stays ahead of the general "invalid" test, which would turn "invalid number" into 格式错误.
    if (has(l, "invalid number") || has(l, "not a number")) return "数字格式错误";
    if (has(l, "clipboard")) return "剪贴板不可用";
    if (has(l, "txpool")) return "交易池已满";
    if (has(l, "longer than")) return "文件行过长";
    if (has(l, "cannot create") || has(l, "temporary") || has(l, "cannot write") || has(l, "permission"))
        return "文件无法写入";
    if (has(l, "invalid") || has(l, "hex")) return "格式错误";
    if (has(l, "cannot open") || has(l, "cannot read") || has(l, "no such file")) return "文件无法读取";
    // An unrecognised message is not shown to the user in its technical wording.
    return "操作失败";
}

}  // namespace app
