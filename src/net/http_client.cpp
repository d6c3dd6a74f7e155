/*
 * Sends one blocking HTTP or HTTPS request at a time per call through libcurl and returns the
 * reply or an error with its kind. The get, post and postForm helpers fill a request and go
 * through perform, which turns exceptions into errors around performRequest. That function checks
 * URL and headers before it borrows the thread's curl handle, and the two callbacks fill a
 * Transfer while the reply arrives. Shared state is the handle kept by each thread and the
 * process's proxy variables, which are read and changed under one lock.
 */
#include "net/http_client.hpp"

#include "eth/text.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace net {
namespace {

// Global initialisation may not be thread-safe in libcurl, so call_once makes rival first callers
// wait until it is done.
void ensureCurlInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Requests read the proxy variables under a shared lock; setProxyVariable and
// unsetProxyVariable change them under the exclusive one.
std::shared_mutex& environmentLock() {
    static std::shared_mutex lock;
    return lock;
}

std::string lowerCase(std::string_view text) { return eth::asciiLower(text); }

struct UrlParts {
    std::string scheme;
    std::string host;  // IPv6 literals keep their brackets
    std::string port;  // empty when the URL names none

    // User info, path and query are left out, so an access key carried there does not reach
    // messages built from the origin.
    std::string origin() const { return scheme + "://" + host + (port.empty() ? "" : ":" + port); }
};

std::optional<UrlParts> splitUrl(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    // With flags 0 curl guesses no scheme, so "example.com/x" is refused rather than read as http.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    // A part the URL lacks comes back as an empty string. The text belongs to curl and is copied
    // before it is freed.
    auto part = [&](CURLUPart which) -> std::string {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, 0) != CURLUE_OK || !text) return {};
        std::string out(text);
        curl_free(text);
        return out;
    };
    UrlParts parts{lowerCase(part(CURLUPART_SCHEME)), lowerCase(part(CURLUPART_HOST)), part(CURLUPART_PORT)};
    return parts;
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    return false;
}

struct ProxyChoice {
    std::string proxy;  // "" for a direct connection
    std::string noProxy;
};

// Picks the proxy by the URL's scheme. The lowercase variable wins over the uppercase one, an
// empty variable counts as unset, and loopback hosts are reached directly whatever the variables
// say.
ProxyChoice proxyFromEnvironment(const UrlParts& url) {
    // Held until the values are copied, because a setenv on another thread could invalidate the
    // pointer getenv returned.
    std::shared_lock lock(environmentLock());
    auto first = [](std::initializer_list<const char*> names) -> std::string {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            if (value && *value) return value;
        }
        return {};
    };
    ProxyChoice choice;
    choice.proxy = url.scheme == "https" ? first({"https_proxy", "HTTPS_PROXY"}) : first({"http_proxy", "HTTP_PROXY"});
    choice.noProxy = first({"no_proxy", "NO_PROXY"});
    if (isLoopbackHost(url.host)) choice.proxy.clear();
    return choice;
}

// One curl handle per thread, reused so that connections stay open between requests. A
// nested request on the same thread (not expected) gets a handle of its own.
struct ThreadHandle {
    CURL* handle = nullptr;
    bool busy = false;
    ~ThreadHandle() {
        if (handle) curl_easy_cleanup(handle);
    }
};
thread_local ThreadHandle tThreadHandle;

// Borrows the thread's curl handle for one request and gives it back clean of options in the
// destructor. While that handle is busy, or could not be created, the lease makes a handle of its
// own and frees it at the end. get() can be null and must be checked.
class HandleLease {
public:
    HandleLease() {
        if (!tThreadHandle.busy) {
            if (!tThreadHandle.handle) tThreadHandle.handle = curl_easy_init();
            if (tThreadHandle.handle) {
                handle_ = tThreadHandle.handle;
                tThreadHandle.busy = true;
                // A reset clears the options but keeps open connections and the DNS cache, which
                // is what makes reusing the handle worthwhile.
                curl_easy_reset(handle_);
                return;
            }
        }
        handle_ = curl_easy_init();
        // Set even when curl_easy_init failed, so that the destructor leaves the thread's handle
        // alone.
        owned_ = true;
    }
    ~HandleLease() {
        if (owned_) {
            if (handle_) curl_easy_cleanup(handle_);
        } else {
            curl_easy_reset(handle_);  // drops pointers into this request's buffers
            tThreadHandle.busy = false;
        }
    }
    HandleLease(const HandleLease&) = delete;
    HandleLease& operator=(const HandleLease&) = delete;

    CURL* get() const { return handle_; }

private:
    CURL* handle_ = nullptr;
    bool owned_ = false;
};

// What the callbacks collect for one request. The body never grows beyond limit, and tooLarge
// records that onBody was the one to stop the transfer.
struct Transfer {
    std::size_t limit = 0;
    bool tooLarge = false;
    HttpResponse response;
};

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    // The subtraction cannot wrap, since the body never exceeds the limit. With a limit of 10 and
    // 8 bytes held, a chunk of 2 still fits and a chunk of 3 aborts.
    if (length > transfer->limit - transfer->response.body.size()) {
        transfer->tooLarge = true;
        return 0;  // anything but length aborts the transfer
    }
    transfer->response.body.append(data, length);
    return length;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// Called by curl once per header line, line end included. Names are stored in lowercase for
// HttpResponse::header, and repeated headers are kept as separate entries in order of arrival.
size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t length = size * count;
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim (100 Continue) or proxy reply came before.
        transfer->response.headers.clear();
        // "HTTP/1.1 429 Too Many Requests" -> "429 Too Many Requests"
        std::string_view status = trim(line);
        const size_t space = status.find(' ');
        // HTTP/2 replies carry no reason text, so "HTTP/2 200" leaves just "200".
        transfer->response.statusLine = space == std::string_view::npos ? "" : std::string(status.substr(space + 1));
        return length;
    }
    // The blank line that ends the headers has no colon and is passed over, as is a line with
    // nothing before the colon.
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0)
        transfer->response.headers.emplace_back(lowerCase(trim(line.substr(0, colon))),
                                                std::string(trim(line.substr(colon + 1))));
    return length;
}

bool hasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

const char* methodName(HttpMethod method) { return method == HttpMethod::Post ? "POST" : "GET"; }

// Runs one request from validation to result. Everything that can be refused without a connection
// is refused first, then the handle is set up, the transfer runs, and curl's code is mapped to an
// error kind that callers can act on.
eth::Result<HttpResponse> performRequest(const HttpClient::Options& options, const HttpRequest& request) {
    // A form is sent as POST whatever method the request names.
    const bool post = request.method == HttpMethod::Post || !request.form.empty();
    const char* verb = post ? "POST" : methodName(request.method);

    const auto url = splitUrl(request.url);
    if (!url) return eth::fail(std::string(verb) + " failed: invalid URL", eth::ErrorKind::Unreachable);
    const std::string where = std::string(verb) + " " + url->origin();
    if (url->scheme != "http" && url->scheme != "https")
        return eth::fail(where + " failed: only http and https URLs are supported", eth::ErrorKind::Unreachable);
    if (url->host.empty()) return eth::fail(where + " failed: the URL names no host", eth::ErrorKind::Unreachable);

    const auto timeout = request.timeout.value_or(options.timeout);
    const std::size_t limit = request.maxResponseBytes.value_or(options.maxResponseBytes);

    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    auto appendLine = [&](const std::string& line) -> bool {
        // Append returns the head of the list, or null with the old list intact, so ownership
        // stays with headerList until success is known.
        curl_slist* grown = curl_slist_append(headerList.get(), line.c_str());
        if (!grown) return false;
        (void)headerList.release();
        // The old pointer had to be released first: on a list that is not empty, grown is the same
        // head, and reset would free the nodes it is about to keep.
        headerList.reset(grown);
        return true;
    };
    bool callerSetsExpect = false;
    auto addHeader = [&](const std::string& name, const std::string& value) -> bool {
        // A line break would let a value start a header of its own, and a colon, semicolon or
        // space in the name would change how curl splits the line.
        if (name.empty() || hasLineBreak(name) || hasLineBreak(value) || name.find_first_of(":; ") != std::string::npos)
            return false;
        if (lowerCase(name) == "expect") callerSetsExpect = true;
        // "Name;" is curl's way of sending a header with an empty value.
        return appendLine(value.empty() ? name + ";" : name + ": " + value);
    };
    // The client's headers come first and the request's after them. A name in both lists is added
    // twice, not replaced.
    for (const auto* list : {&options.headers, &request.headers})
        for (const auto& [name, value] : *list)
            if (!addHeader(name, value))
                return eth::fail(where + " failed: invalid header " + name, eth::ErrorKind::Unreachable);
    // Without this, curl holds a large body back for up to a second waiting for
    // "100 Continue", which not every server or proxy sends.
    if (!callerSetsExpect && !appendLine("Expect:"))
        return eth::fail(where + " failed: out of memory", eth::ErrorKind::Unreachable);

    // Everything the handle points at outlives the lease, which resets the handle on release.
    Transfer transfer;
    transfer.limit = limit;
    char errorText[CURL_ERROR_SIZE] = {};
    const ProxyChoice proxy = proxyFromEnvironment(*url);
    // Created later, since it needs the handle, but declared ahead of the lease so that it is
    // destroyed after the handle has let go of it.
    std::unique_ptr<curl_mime, MimeDeleter> mime;

    ensureCurlInitialised();
    HandleLease lease;
    CURL* curl = lease.get();
    if (!curl) return eth::fail(where + " failed: cannot create a curl handle", eth::ErrorKind::Unreachable);

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for its timeouts, which would be unsafe with requests on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
#if LIBCURL_VERSION_NUM >= 0x075500
    // The string form of this option exists from libcurl 7.85.0 (0x075500) on; older versions take
    // the bit mask below.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Curl reads 0 as no timeout at all, so a timeout of zero or less becomes 1 ms.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, timeout.count())));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.userAgent.c_str());
    if (options.freshConnection) {
        // The pair works in both directions: no open connection is taken for this request, and its
        // own is closed afterwards.
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }
    // Set even when empty, because curl would otherwise look up the proxy variables itself,
    // outside environmentLock and without the loopback rule.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, proxy.noProxy.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    // Lets curl refuse a reply by its announced length before the body arrives. onBody still
    // covers replies that announce none or grow when decompressed, and a limit of 0, which curl
    // takes as no limit.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);

    if (!request.form.empty()) {
        mime.reset(curl_mime_init(curl));
        if (!mime) return eth::fail(where + " failed: out of memory", eth::ErrorKind::Unreachable);
        // The data is passed with its size, so parts may contain zero bytes; curl copies names and
        // data into the form. File name and content type are set just for parts that have them.
        for (const FormPart& part : request.form) {
            curl_mimepart* field = curl_mime_addpart(mime.get());
            if (!field || curl_mime_name(field, part.name.c_str()) != CURLE_OK ||
                curl_mime_data(field, part.data.data(), part.data.size()) != CURLE_OK ||
                (part.fileName && curl_mime_filename(field, part.fileName->c_str()) != CURLE_OK) ||
                (part.contentType && curl_mime_type(field, part.contentType->c_str()) != CURLE_OK))
                return eth::fail(where + " failed: cannot build the form part " + part.name,
                                 eth::ErrorKind::Unreachable);
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime.get());
    } else if (post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // Without an explicit size curl would measure the body with strlen and cut it at the first
        // zero byte.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // Curl keeps this pointer instead of copying, so request.body must stay unchanged until
        // the transfer is over. Unless a header says otherwise, curl labels such a body
        // application/x-www-form-urlencoded.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // Any completed exchange counts as success, 404 and 500 included, and redirects are not
        // followed; callers have to look at the status.
        transfer.response.status = status;
        return std::move(transfer.response);
    }

    std::string reason;
    eth::ErrorKind kind = eth::ErrorKind::Unreachable;
    // Tested first because an abort by onBody reaches this point as a general write error, which
    // would hide the real cause.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        reason = "reply too large (limit " + std::to_string(limit) + " bytes)";
        kind = eth::ErrorKind::ReplyTooLarge;
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        reason = "timed out after " + std::to_string(timeout.count()) + " ms";
        kind = eth::ErrorKind::Timeout;
    } else if (code == CURLE_PARTIAL_FILE) {
        reason = "reply truncated (the connection closed before the whole body arrived)";
        kind = eth::ErrorKind::ReplyCut;
    } else {
        reason = curl_easy_strerror(code);
        // The buffer often holds more detail than the code's standard text, but curl may leave it
        // empty.
        if (errorText[0] != '\0') reason += " (" + std::string(trim(errorText)) + ")";
    }
    if (!proxy.proxy.empty()) reason += " [via proxy]";
    return eth::fail(where + " failed: " + reason, kind);
}

}  // namespace

FormPart FormPart::text(std::string name, std::string value) {
    return FormPart{std::move(name), std::move(value), std::nullopt, std::nullopt};
}

FormPart FormPart::file(std::string name, std::string fileName, std::string bytes, std::string contentType) {
    return FormPart{std::move(name), std::move(bytes), std::move(fileName), std::move(contentType)};
}

// Reads the whole file into memory and sends only the last component of its path as the file name,
// not the directories.
eth::Result<FormPart> FormPart::fromFile(std::string name, const std::string& path, std::string contentType) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return eth::fail("cannot open " + path + ": " + std::strerror(errno));
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return eth::fail("cannot read " + path);
    return file(std::move(name), std::filesystem::path(path).filename().string(), std::move(bytes),
                std::move(contentType));
}

// Matches without regard to case, as stored names are lowercase already. The first of several
// equal names wins, and a missing header looks the same as an empty one.
std::string HttpResponse::header(std::string_view name) const {
    const std::string wanted = lowerCase(name);
    for (const auto& [key, value] : headers)
        if (key == wanted) return value;
    return {};
}

HttpClient::HttpClient() : HttpClient(Options{}) {}

HttpClient::HttpClient(Options options) : options_(std::move(options)) { ensureCurlInitialised(); }

// Callers see failures as results: exceptions thrown while a request is prepared, such as running
// out of memory, become Unreachable errors here.
eth::Result<HttpResponse> HttpClient::perform(const HttpRequest& request) const {
    try {
        return performRequest(options_, request);
    } catch (const std::exception& e) {
        return eth::fail(std::string("HTTP request failed: ") + e.what(), eth::ErrorKind::Unreachable);
    } catch (...) {
        return eth::fail("HTTP request failed", eth::ErrorKind::Unreachable);
    }
}

eth::Result<HttpResponse> HttpClient::get(std::string url, HttpHeaders headers) const {
    HttpRequest request;
    request.method = HttpMethod::Get;
    request.url = std::move(url);
    request.headers = std::move(headers);
    return perform(request);
}

eth::Result<HttpResponse> HttpClient::post(std::string url, std::string body, HttpHeaders headers) const {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = std::move(url);
    request.body = std::move(body);
    request.headers = std::move(headers);
    return perform(request);
}

// With an empty form the method set here still makes it a POST, with an empty body.
eth::Result<HttpResponse> HttpClient::postForm(std::string url, std::vector<FormPart> form, HttpHeaders headers) const {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = std::move(url);
    request.form = std::move(form);
    request.headers = std::move(headers);
    return perform(request);
}

// Waits for requests that are reading the variables. Those that have already copied their proxy
// choice go on with the old values.
void setProxyVariable(const char* name, const std::string& value) {
    std::unique_lock lock(environmentLock());
    ::setenv(name, value.c_str(), 1);
}

void unsetProxyVariable(const char* name) {
    std::unique_lock lock(environmentLock());
    ::unsetenv(name);
}

// Gives a short form of a URL for display; "?" stands for one that does not parse or names no
// host.
std::string urlOrigin(const std::string& url) {
    auto parts = splitUrl(url);
    return parts && !parts->host.empty() ? parts->origin() : "?";
}

}  // namespace net
