#pragma once
// The launchpad's web API over HTTP: the sign-in nonce, the sign-in, the picture upload and the
// creation request, each a POST to the launchpad's base URL. A call hands back the launchpad's
// answer as it came: the caller reads its status and envelope (launchpad_records.hpp) and says what
// went wrong. The calls after the nonce carry the access token of the sign-in (empty before one)
// and the creation page as their Referer.
#include <string>
#include <string_view>
#include <vector>

#include "eth/result.hpp"
#include "net/http_client.hpp"
#include "net/launchpad_records.hpp"

namespace net {

class LaunchpadClient {
public:
    // http outlives the client.
    LaunchpadClient(const HttpClient& http, std::string baseUrl) : http_(http), baseUrl_(std::move(baseUrl)) {}

    // Asks for the nonce the wallet signs to sign in.
    [[nodiscard]] eth::Result<HttpResponse> requestNonce(const std::string& address, const std::string& network) const;
    // Signs in with the signature of "You are sign in Meme <nonce>"; the reply's data is the access token.
    [[nodiscard]] eth::Result<HttpResponse> signIn(const std::string& address, const std::string& network,
                                                   const std::string& signatureHex, std::string_view session) const;
    // Uploads the picture (a multipart form of the one part); the reply's data is its URL.
    [[nodiscard]] eth::Result<HttpResponse> upload(FormPart picture, std::string_view session) const;
    // Asks for the signed creation arguments.
    [[nodiscard]] eth::Result<HttpResponse> create(const FourMemeRequest& request, std::string_view session) const;

private:
    eth::Result<HttpResponse> post(std::string_view path, std::string body, const std::string_view* session,
                                   std::vector<FormPart> form = {}) const;

    const HttpClient& http_;
    std::string baseUrl_;
};

}  // namespace net
