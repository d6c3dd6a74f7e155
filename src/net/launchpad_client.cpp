/*
 * Turns the launchpad calls into POST requests: the four public calls pick a path and a body, and
 * the shared post() adds the headers and runs the request through the HTTP client. Replies and
 * transport errors go back untouched.
 */
#include "net/launchpad_client.hpp"

namespace net {

eth::Result<HttpResponse> LaunchpadClient::post(std::string_view path, std::string body,
                                                const std::string_view* session, std::vector<FormPart> form) const {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = baseUrl_ + std::string(path);
    // A multipart body brings its own content type with its boundary.
    if (form.empty()) request.headers.emplace_back("Content-Type", "application/json");
    // A null session leaves out both headers, as for the nonce; an empty one still adds them, so a
    // sign-in without a token yet carries its Referer.
    if (session) {
        request.headers.emplace_back("Meme-Web-Access", std::string(*session));
        request.headers.emplace_back("Referer", baseUrl_ + std::string(kCreateTokenPage));
    }
    request.body = std::move(body);
    request.form = std::move(form);
    return http_.perform(request);
}

eth::Result<HttpResponse> LaunchpadClient::requestNonce(const std::string& address, const std::string& network) const {
    return post(kNoncePath, nonceRequestJson(address, network), nullptr);
}

eth::Result<HttpResponse> LaunchpadClient::signIn(const std::string& address, const std::string& network,
                                                  const std::string& signatureHex, std::string_view session) const {
    return post(kLoginPath, loginInfoJson(address, network, signatureHex), &session);
}

eth::Result<HttpResponse> LaunchpadClient::upload(FormPart picture, std::string_view session) const {
    std::vector<FormPart> form;
    form.push_back(std::move(picture));
    // The non-empty form makes the request multipart, so the empty body is not sent and post()
    // adds no JSON content type.
    return post(kUploadPath, {}, &session, std::move(form));
}

eth::Result<HttpResponse> LaunchpadClient::create(const FourMemeRequest& request, std::string_view session) const {
    return post(kCreatePath, fourMemeRequestJson(request), &session);
}

}  // namespace net
