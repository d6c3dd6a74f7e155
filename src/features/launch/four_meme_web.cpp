// The launch's steps on the launchpad (its client: net/launchpad_client.hpp): sign-in with the main
// wallet, the picture picker and upload, the launch form's check and the creation request.
#include <cctype>
#include <chrono>
#include <filesystem>

#include "app/logger.hpp"
#include "eth/text.hpp"
#include "eth/transaction.hpp"
#include "features/common/text_fields.hpp"
#include "features/launch/four_meme.hpp"
#include "features/wallet_tools/tool_amounts.hpp"

namespace fourmeme {

namespace {

constexpr size_t kMaxNameChars = 20;
constexpr size_t kMaxNonceChars = 128;

// The wallet signs "You are sign in Meme <nonce>" and nothing else: a nonce is a short token of
// letters, digits, '-' and '_', so no reply can make the sign-in message say more.
bool plainNonce(std::string_view nonce) {
    if (nonce.empty() || nonce.size() > kMaxNonceChars) return false;
    for (char c : nonce)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    return true;
}
constexpr size_t kMaxSymbolChars = 10;

std::string mainAddressText(const app::Session& ctx) {
    return ctx.mainKey ? ctx.mainKey->address().checksum() : std::string();
}

// The first-buy amount: a decimal number of whole coins; anything else (empty, unparsable,
// negative) is none.
eth::Decimal firstBuyAmount(std::string_view text) {
    auto v = eth::Decimal::parse(text);
    if (!v || v->sign() < 0) return eth::Decimal{};
    return *v;
}

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// How a step reads the launchpad's reply; each failure is logged as the step's label directly
// followed by the detail.
struct ReplyRules {
    const char* label;
    bool checkStatus = true;  // a status other than 200 fails (with its number)
    bool checkEmpty = false;  // a reply without a status fails with "返回数据为空"
};

template <typename Record, typename Decode>
std::optional<Record> readReply(const eth::Result<net::HttpResponse>& reply, const ReplyRules& rules, Decode decode) {
    const std::string label = rules.label;
    if (!reply) {
        app::logPrint(label, reply.error());
        return std::nullopt;
    }
    if (rules.checkEmpty && reply->status == 0) {
        app::logPrint(label, "返回数据为空");
        return std::nullopt;
    }
    if (rules.checkStatus && reply->status != 200) {
        app::logPrintf(label + "%d", reply->status);
        return std::nullopt;
    }
    eth::Result<Record> record = decode(reply->body);
    if (!record) {
        app::logPrint(label, record.error());
        return std::nullopt;
    }
    if (record->code != 0) {
        app::logPrint(label, record->msg);
        return std::nullopt;
    }
    return std::move(*record);
}

constexpr ReplyRules kSignInNonce{"登录失败：", false};
constexpr ReplyRules kUpload{"上传图片失败：", true};
// The sign-in reports as the creation does.
constexpr ReplyRules kCreateToken{"创建token失败：", true, true};

}  // namespace

net::LaunchpadClient FourMeme::launchpad(const app::Session& ctx) const { return {web(ctx), ctx.pad.baseUrl}; }

std::string FourMeme::session() const {
    std::lock_guard lock(mu_);
    return session_;
}

// ---- sign-in

std::string FourMeme::Generate() {
    const app::Session ctx = context();
    if (!ctx.mainKey) {
        app::logPrint("登录失败：", "未设置主钱包");
        return {};
    }
    auto reply = launchpad(ctx).requestNonce(mainAddressText(ctx), ctx.chain.Name);
    auto resp = readReply<net::HttpResp>(reply, kSignInNonce, net::decodeHttpResp);
    if (!resp) return {};
    if (!plainNonce(resp->data)) {
        app::logPrint("登录失败：", "登录随机数格式错误");
        return {};
    }
    return resp->data;
}

std::string FourMeme::Dex(const std::string& nonce) {
    const app::Session ctx = context();
    if (!ctx.mainKey) return {};
    const std::string message = "You are sign in Meme " + nonce;
    const auto signature = eth::personalSign(*ctx.mainKey, eth::view(message));
    auto reply = launchpad(ctx).signIn(mainAddressText(ctx), ctx.chain.Name, eth::toHex0x(signature), session());
    auto resp = readReply<net::HttpResp>(reply, kCreateToken, net::decodeHttpResp);
    if (!resp) return {};
    return resp->data;
}

bool FourMeme::Login() {
    const std::string nonce = Generate();
    if (nonce.empty()) return false;
    std::string token = Dex(nonce);
    if (token.empty()) return false;
    std::lock_guard lock(mu_);
    session_ = std::move(token);
    return true;
}

// ---- picture

bool FourMeme::ImportImage() {
    if (!view_) return false;
    std::optional<std::string> path = view_->choosePicture();
    if (!path) return false;
    // Shown and kept before any check: the choice stays whatever follows.
    view_->showImage(*path);
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(*path, ec);
    if (ec) {
        app::logPrintLine("读取图片大小失败:", "文件无法读取");
        return false;
    }
    if (size < kMaxImageBytes) {
        app::logPrint("文件路径:", *path);
        return true;
    }
    app::logPrintLine("图片不能超过5M，当前", static_cast<uint64_t>(size));
    return false;
}

namespace {

// Whether the bytes begin as a picture the launchpad takes: PNG, JPEG, GIF or WebP.
bool knownPicture(std::string_view b) {
    return b.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8)) || b.starts_with("\xFF\xD8\xFF") ||
           b.starts_with("GIF87a") || b.starts_with("GIF89a") ||
           (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP");
}

}  // namespace

bool FourMeme::UploadImage(const std::string& path) {
    app::logPrint("开始上传图片");
    // Checked again here: a picture refused when it was chosen stays shown, and is never sent.
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size >= kMaxImageBytes) {
        app::logPrintLine("图片不能超过5M，当前", static_cast<uint64_t>(size));
        return false;
    }
    auto part = net::FormPart::fromFile("file", path);
    if (!part) {
        app::logPrint("打开文件失败：", part.error());
        return false;
    }
    if (part->data.size() >= kMaxImageBytes) {
        app::logPrintLine("图片不能超过5M，当前", static_cast<uint64_t>(part->data.size()));
        return false;
    }
    if (!knownPicture(part->data)) {
        app::logPrint("图片格式错误，请选择PNG、JPG、GIF或WEBP图片");
        return false;
    }
    if (!Login()) return false;
    const app::Session ctx = context();
    auto resp =
        readReply<net::HttpResp>(launchpad(ctx).upload(std::move(*part), session()), kUpload, net::decodeHttpResp);
    if (!resp) return false;
    {
        std::lock_guard lock(mu_);
        imageUrl_ = resp->data;
    }
    app::logPrint("图片上传成功");
    return true;
}

// ---- the form and the creation request

std::optional<CheckedForm> FourMeme::checkForm(const FormInputs& in) {
    auto trimmed = [](const std::string& s) { return std::string(common::trimSpace(s)); };
    const std::string name = trimmed(in.name), symbol = trimmed(in.symbol);
    if (eth::utf8Length(name) > kMaxNameChars) {
        app::logPrint("Token名字不能超过20个字符");
        return std::nullopt;
    }
    if (eth::utf8Length(symbol) > kMaxSymbolChars) {
        app::logPrint("Token符号不能超过10个字符");
        return std::nullopt;
    }
    const eth::Decimal amount = firstBuyAmount(trimmed(in.amount));
    const std::pair<std::string, const char*> links[] = {
        {trimmed(in.website), "网站格式错误,必须以https://开始"},
        {trimmed(in.twitter), "twitter格式错误,必须以https://开始"},
        {trimmed(in.telegram), "telegram格式错误,必须以https://开始"},
    };
    for (const auto& [link, message] : links)
        if (!link.empty() && !link.starts_with("https://")) {
            app::logPrint(message);
            return std::nullopt;
        }
    const std::string image = trimmed(in.imagePath);
    if (image.empty()) {
        app::logPrint("还未选择图片");
        return std::nullopt;
    }
    // The selector offers currencies the launchpad does not raise in here.
    const auto& table = builtinRaisedTokens();
    if (in.raisedToken < 0 || static_cast<size_t>(in.raisedToken) >= table.size()) {
        app::logPrint("暂不支持该募集币种，请选择BNB");
        return std::nullopt;
    }
    const app::Session ctx = context();
    CheckedForm out;
    net::FourMemeRequest& q = out.request;
    q.name = name;
    q.shortName = symbol;
    q.desc = trimmed(in.description);
    q.webUrl = links[0].first;
    q.twitterUrl = links[1].first;
    q.telegramUrl = links[2].first;
    q.raisedToken = table[in.raisedToken];
    q.symbol = q.raisedToken.symbol;
    q.label = in.tag;
    q.launchTime = in.launchTimeChosen ? in.startTimeMs : nowMs();
    q.preSale = amount.str();
    out.imagePath = image;
    out.firstBuy = tools::toUnits(amount, ctx.chain.WETH.Decimals);
    return out;
}

std::optional<net::FourMemeResp> FourMeme::createToken(net::FourMemeRequest request) {
    const app::Session ctx = context();
    request.imgUrl = imageUrl();
    auto resp = readReply<net::MemeCreateResp>(launchpad(ctx).create(request, session()), kCreateToken,
                                               net::decodeMemeCreateResp);
    if (!resp) return std::nullopt;
    return resp->data;
}

}  // namespace fourmeme
