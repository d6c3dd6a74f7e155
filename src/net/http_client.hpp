#pragma once
// Blocking HTTP(S) client on libcurl.
//
// Every request has a time-out for the whole exchange and a ceiling on the reply size; a reply
// that grows past the ceiling is aborted as soon as it does, never buffered to the end.
//
// Proxies come from the environment and are looked up afresh for every request, so a change
// made with setenv/unsetenv (or setProxyVariable below) applies to the next request:
//   http://  URLs: http_proxy, then HTTP_PROXY
//   https:// URLs: https_proxy, then HTTPS_PROXY
//   no_proxy, then NO_PROXY: comma-separated host names, domain suffixes, IP ranges or "*"
// Loopback hosts (localhost, 127.0.0.0/8, ::1) are always reached directly.
//
// An HttpClient is a small immutable set of defaults; perform() and its shortcuts may be called
// from any number of threads at once. Each thread keeps one curl handle of its own, so
// connections are reused between the requests of one thread.
//
// A non-2xx status is not an error here: the reply is returned with its status. Errors are
// transport failures: refused or failed connections, time-outs, truncated or oversized replies.
// Their texts name the method and the URL's scheme, host and port, never its path or query
// (endpoints often carry access keys there) and never the request body.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "eth/result.hpp"

namespace net {

inline constexpr std::size_t kDefaultMaxResponseBytes = 32u * 1024 * 1024;
inline constexpr std::chrono::milliseconds kDefaultHttpTimeout{30000};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

enum class HttpMethod { Get, Post };

// One part of a multipart/form-data body. A part with a file name is sent as a file.
struct FormPart {
    std::string name;
    std::string data;
    std::optional<std::string> fileName;
    std::optional<std::string> contentType;

    static FormPart text(std::string name, std::string value);
    static FormPart file(std::string name, std::string fileName, std::string bytes,
                         std::string contentType = "application/octet-stream");
    // Reads the file at path; the part's file name is the last element of the path.
    static eth::Result<FormPart> fromFile(std::string name, const std::string& path,
                                          std::string contentType = "application/octet-stream");
};

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    HttpHeaders headers;
    std::string body;                                  // sent as the POST body unless form is non-empty
    std::vector<FormPart> form;                        // non-empty: a multipart/form-data POST
    std::optional<std::chrono::milliseconds> timeout;  // unset: the client's default
    std::optional<std::size_t> maxResponseBytes;       // unset: the client's default
};

struct HttpResponse {
    long status = 0;
    std::string statusLine;  // code and reason phrase as received, e.g. "429 Too Many Requests"
    std::string body;
    HttpHeaders headers;  // names in lower case, in arrival order (last response only)

    // First header value with that name (case-insensitive), or empty.
    std::string header(std::string_view name) const;
};

class HttpClient {
public:
    struct Options {
        std::chrono::milliseconds timeout = kDefaultHttpTimeout;
        std::size_t maxResponseBytes = kDefaultMaxResponseBytes;
        HttpHeaders headers;  // sent with every request, before the request's own
        std::string userAgent = "dravolk";
        // A new connection for every request, closed after it. A request on a kept connection that
        // the server closes without an answer is sent again by the transport; a request that must
        // go at most once (a relay bundle) asks for this.
        bool freshConnection = false;
    };

    HttpClient();
    explicit HttpClient(Options options);

    const Options& options() const { return options_; }

    [[nodiscard]] eth::Result<HttpResponse> perform(const HttpRequest& request) const;

    [[nodiscard]] eth::Result<HttpResponse> get(std::string url, HttpHeaders headers = {}) const;
    [[nodiscard]] eth::Result<HttpResponse> post(std::string url, std::string body, HttpHeaders headers = {}) const;
    [[nodiscard]] eth::Result<HttpResponse> postForm(std::string url, std::vector<FormPart> form,
                                                     HttpHeaders headers = {}) const;

private:
    Options options_;
};

// Set or remove a process environment variable under the lock that requests take while they
// read the proxy variables, so a switch never races with a request reading them.
void setProxyVariable(const char* name, const std::string& value);
void unsetProxyVariable(const char* name);

// "scheme://host[:port]" of a URL, for messages: no user, path or query (where API keys live).
// "?" when the text is no URL.
std::string urlOrigin(const std::string& url);

}  // namespace net
