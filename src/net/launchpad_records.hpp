#pragma once
// The launchpad web API's records and paths: the sign-in nonce and sign-in requests, the creation
// request and the replies. Requests are written with their keys in the listed order; replies are
// read leniently (unknown keys ignored, missing or null keys leave the zero value) but a key of the
// wrong type fails the whole reply.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "eth/bytes.hpp"
#include "eth/result.hpp"

namespace net {

inline constexpr std::string_view kNoncePath = "/meme-api/v1/private/user/nonce/generate";
inline constexpr std::string_view kLoginPath = "/meme-api/v1/private/user/login/dex";
inline constexpr std::string_view kUploadPath = "/meme-api/v1/private/token/upload";
inline constexpr std::string_view kCreatePath = "/meme-api/v1/private/token/create";
inline constexpr std::string_view kCreateTokenPage = "/create-token";  // the Referer's path

// The envelope of the nonce, sign-in and upload replies.
struct HttpResp {
    int64_t code = 0;  // 0: success
    std::string msg;
    std::string data;  // the nonce, the access token or the picture URL
};

// A currency a new token raises funds in.
struct RaisedToken {
    std::string symbol, nativeSymbol, symbolAddress, deployCost, buyFee, sellFee, minTradeFee, b0Amount, totalBAmount,
        totalAmount, logoUrl;
    std::vector<std::string> tradeLevel;
    std::string status, buyTokenLink;
    int64_t reservedNumber = 0;
    std::string saleRate, networkCode, platform;
    bool operator==(const RaisedToken&) const = default;
};

// The creation request. Empty links are left out.
struct FourMemeRequest {
    std::string name, shortName, desc, webUrl, twitterUrl, telegramUrl;
    int64_t totalSupply = 1000000000;
    int64_t raisedAmount = 24;
    double saleRate = 0.8;
    int64_t reserveRate = 0;
    std::string imgUrl;
    RaisedToken raisedToken;
    int64_t launchTime = 0;  // milliseconds since 1970-01-01 UTC
    bool funGroup = false;
    std::string preSale = "0";  // first buy in whole coins
    bool clickFun = false;
    std::string symbol;
    std::string label;
    double lpTradingFee = 0.0025;
};

// What a successful creation hands back.
struct FourMemeResp {
    int64_t tokenId = 0;
    std::string totalAmount;  // total supply in whole tokens
    std::string saleAmount;
    int64_t template_ = 0;  // "template"
    int64_t launchTime = 0;
    int64_t serverTime = 0;
    std::string createArg;  // "0x" + hex: the manager's creation arguments
    std::string signature;  // "0x" + hex: the launchpad's signature over them
    std::string bamount, tamount;
};

struct MemeCreateResp {
    int64_t code = 0;
    std::string msg;
    FourMemeResp data;
};

// {"accountAddress":…,"verifyType":"LOGIN","networkCode":…}
std::string nonceRequestJson(const std::string& address, const std::string& networkCode);
// FourMemeLoginInfo with its VerifyInfo.
std::string loginInfoJson(const std::string& address, const std::string& networkCode, const std::string& signature);
std::string fourMemeRequestJson(const FourMemeRequest& request);

[[nodiscard]] eth::Result<HttpResp> decodeHttpResp(std::string_view body) noexcept;
[[nodiscard]] eth::Result<MemeCreateResp> decodeMemeCreateResp(std::string_view body) noexcept;

// The salt of the new token's address, read out of a creation reply's "createArg": the first word
// is the offset of the creation record, whose second word is the salt.
[[nodiscard]] eth::Result<eth::Hash32> createArgSalt(std::string_view createArg);

}  // namespace net
