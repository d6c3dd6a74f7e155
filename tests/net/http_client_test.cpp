/*
 * Runs the HTTP client against small servers on the loopback address, whose handlers script the
 * answer and whose recorded requests show what really went over the wire. A reply with any status
 * code counts as success, while transport trouble, a refused request or an oversized body comes
 * back as an error with a kind and a message. The tests share one fixture that hides the machine's
 * proxy settings, so a request goes through a proxy only where a test sets one. In the proxy tests
 * the same kind of local server plays the proxy and a host name that cannot resolve plays the
 * target, which tells the two routes apart. The upload test takes the recorded body apart again
 * with its own small multipart parser.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "local_http_server.hpp"
#include "net/http_client.hpp"

using namespace std::chrono_literals;
using net::FormPart;
using net::HttpClient;
using net::HttpMethod;
using net::HttpRequest;
using nettest::Exchange;
using nettest::LocalHttpServer;
using nettest::streamFiller;

namespace {

// The guard clears and restores exactly these names, and the proxy test resets them between its
// steps. A variable missing here would leak from the caller's environment into the tests.
const char* const kProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                       "HTTPS_PROXY", "no_proxy",   "NO_PROXY"};

// Clears the proxy variables for the test and puts the caller's values back afterwards, so the
// tests see no proxy of the machine they run on.
class ProxyEnvironmentGuard {
public:
    // The value is copied into the map before unsetenv, because the pointer from getenv need not
    // stay valid once the variable is removed.
    ProxyEnvironmentGuard() {
        for (const char* name : kProxyVariables) {
            if (const char* value = std::getenv(name)) saved_[name] = value;
            ::unsetenv(name);
        }
    }
    // Unsetting comes first so that a variable set by the test but absent before it does not
    // survive; restoring alone would only overwrite the names that had a value.
    ~ProxyEnvironmentGuard() {
        for (const char* name : kProxyVariables) ::unsetenv(name);
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    // Holds only the names that were set, also those set to an empty value; a name absent here was
    // unset and stays unset after the restore.
    std::map<std::string, std::string> saved_;
};

class HttpClientTest : public ::testing::Test {
protected:
    // As a member it is built before the test body and destroyed after it, so the variables come
    // back even when an ASSERT leaves the test early.
    ProxyEnvironmentGuard proxyGuard_;
};

// Bytes that break careless text handling: a NUL, line ends, something like a multipart boundary
// and values above 127. The result is 8 + 27 + 1000 = 1035 bytes long.
std::string binarySample() {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    // The length must be given, since the literal begins with a NUL and would otherwise yield an
    // empty string. It counts 1 + 2 + 20 + 2 + 2 = 27 bytes, so editing the text means changing
    // the number.
    bytes += std::string("\0\r\n--boundary-lookalike\r\n\xff\xfe", 27);
    // The cast keeps the low eight bits, so i = 37 gives 259 and thus byte 3. As 7 is odd, the
    // first 256 rounds already produce every byte value once.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
    return bytes;
}

// --- replies passed through ------------------------------------------------------------------

TEST_F(HttpClientTest, ReturnsStatusAndBodyOfAnyStatusCode) {
    struct Case {
        int status;
        std::string body;
    };
    // The 404 and the empty 502 must arrive as replies, not errors; judging the status is left to
    // the caller. The binary body shows that nothing is cut at a NUL or converted.
    const Case cases[] = {
        {200, R"({"ok":true})"},
        {404, "not here"},
        {502, ""},
        {200, binarySample()},
    };
    for (const Case& c : cases) {
        LocalHttpServer server([&](Exchange& ex) { ex.reply(c.status, c.body, "text/plain", "X-Reply: yes\r\n"); });
        HttpClient client;
        auto reply = client.post(server.url("/x"), "{}", {{"Content-Type", "application/json"}});
        ASSERT_TRUE(reply) << c.status << ": " << reply.error().message;
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(reply->body, c.body);
        // The two lookups use a different case than the server sent, so header names must be
        // matched without regard to case.
        EXPECT_EQ(reply->header("x-reply"), "yes");
        EXPECT_EQ(reply->header("CONTENT-TYPE"), "text/plain");
    }
}

TEST_F(HttpClientTest, SendsMethodTargetHeadersAndBody) {
    LocalHttpServer server([](Exchange& ex) { ex.reply(200, "ok"); });
    HttpClient::Options options;
    // Headers from the options go out with both requests below, next to the ones passed per call.
    options.headers = {{"X-Client", "fixed"}};
    HttpClient client(options);

    // A body over 1 MiB: curl would announce "Expect: 100-continue" and wait for the answer.
    const std::string body = R"({"jsonrpc":"2.0","params":[")" + std::string(1500000, 'a') + R"("]})";
    ASSERT_TRUE(
        client.post(server.url("/rpc/v1?key=k"), body,
                    {{"Content-Type", "application/json"}, {"Authorization", "token-123"}, {"Meme-Web-Access", ""}}));
    ASSERT_TRUE(client.get(server.url("/status?x=1"), {{"Referer", "http://site/create-token"}}));

    const auto seen = server.requests();
    // Stops the test before the indexing below if a request is missing.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/rpc/v1?key=k");
    EXPECT_EQ(seen[0].body, body);
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(seen[0].header("authorization"), "token-123");
    EXPECT_EQ(seen[0].header("x-client"), "fixed");
    EXPECT_TRUE(seen[0].hasHeader("meme-web-access")) << "a header with an empty value is still sent";
    EXPECT_EQ(seen[0].header("meme-web-access"), "");
    EXPECT_FALSE(seen[0].hasHeader("expect"));

    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[1].target, "/status?x=1");
    EXPECT_EQ(seen[1].body, "");
    EXPECT_EQ(seen[1].header("referer"), "http://site/create-token");
    EXPECT_EQ(seen[1].header("x-client"), "fixed");
}

TEST_F(HttpClientTest, RefusesBadUrlsAndHeadersWithoutSending) {
    LocalHttpServer server([](Exchange& ex) { ex.reply(200, "ok"); });
    HttpClient client;
    struct Case {
        std::string url;
        net::HttpHeaders headers;
        std::string expected;
    };
    // The ftp address and the two header cases point at the live server, so a request that slipped
    // through would show up in its count. The line break inside the X-Bad value would otherwise
    // start a second header of its own.
    const Case cases[] = {
        {"not a url", {}, "invalid URL"},
        {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/", {}, "only http and https"},
        {"file:///etc/passwd", {}, "only http and https"},
        {server.url("/"), {{"X-Bad", "a\r\nInjected: 1"}}, "invalid header"},
        {server.url("/"), {{"Bad Name", "v"}}, "invalid header"},
    };
    for (const Case& c : cases) {
        auto reply = client.post(c.url, "{}", c.headers);
        ASSERT_FALSE(reply) << c.url;
        EXPECT_NE(reply.error().message.find(c.expected), std::string::npos) << reply.error().message;
    }
    // Zero requests shows that the refusal comes before anything is sent, not after a failed
    // exchange.
    EXPECT_EQ(server.requestCount(), 0u);
}

// --- transport failures ----------------------------------------------------------------------

TEST_F(HttpClientTest, TransportFailuresBecomeErrors) {
    struct Case {
        const char* name;
        std::function<void(Exchange&)> handler;  // empty: nothing listens on the port
        std::string expected;
        // The default covers the refused connection, the close without a reply and the answer that
        // is not HTTP; the cut and the slow replies name their own kind.
        eth::ErrorKind kind = eth::ErrorKind::Unreachable;
    };
    const Case cases[] = {
        {"connection refused", nullptr, "connect"},
        {"closed without reply", [](Exchange& ex) { ex.closeAfter(); }, "Empty reply"},
        {"truncated body",
         [](Exchange& ex) {
             // Announces 100 bytes but sends 16 before closing, so the body is short although the
             // status was 200.
             ex.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"jsonrpc\":\"2.0\"");
             ex.closeAfter();
         },
         "truncated", eth::ErrorKind::ReplyCut},
        {"truncated chunked body",
         [](Exchange& ex) {
             // The chunk size is hexadecimal: 10 announces 16 bytes, of which 10 arrive, and the
             // closing zero chunk never comes.
             ex.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n{\"jsonrpc\"");
             ex.closeAfter();
         },
         "truncated", eth::ErrorKind::ReplyCut},
        {"slow reply", [](Exchange& ex) { ex.waitForClientClose(); }, "timed out after 1000 ms",
         eth::ErrorKind::Timeout},
        {"headers but no body in time",
         [](Exchange& ex) {
             // The header arrives at once and the 10 announced bytes never do, so the time limit
             // has to cover the body as well as the wait for the first byte.
             ex.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
             ex.waitForClientClose();
         },
         "timed out", eth::ErrorKind::Timeout},
        {"not HTTP",
         [](Exchange& ex) {
             ex.send("hello there\r\n\r\n");
             ex.closeAfter();
         },
         "failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays empty for the refused connection. Being local to the loop, a started server is
        // gone before the next case.
        std::optional<LocalHttpServer> server;
        std::string origin = "http://127.0.0.1:" + std::to_string(LocalHttpServer::unusedPort());
        if (c.handler) {
            server.emplace(c.handler);
            origin = server->origin();
        }
        HttpRequest request;
        request.method = HttpMethod::Post;
        // The path and the body carry markers that the checks below look for: the message names
        // the method and origin, but must leave out the path, which can hold a key, and the body.
        request.url = origin + "/v3/secret-api-key";
        request.body = "BODY-MARKER";
        // The slow reply case expects this number in its message, so the two must change together.
        request.timeout = 1000ms;
        auto reply = HttpClient().perform(request);
        ASSERT_FALSE(reply) << "status " << reply->status;
        const std::string& message = reply.error().message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
        EXPECT_EQ(reply.error().kind, c.kind) << message;
        EXPECT_NE(message.find("POST " + origin), std::string::npos) << message;
        EXPECT_EQ(message.find("secret-api-key"), std::string::npos) << message;
        EXPECT_EQ(message.find("BODY-MARKER"), std::string::npos) << message;
    }
}

TEST_F(HttpClientTest, ReplySizeLimitIsExactForBothFramings) {
    struct Case {
        size_t size;
        bool chunked;
        bool accepted;
    };
    constexpr size_t kLimit = 100000;
    // The limit is inclusive: 100000 bytes pass and 100001 fail. With a length header the size is
    // known up front, while a chunked body reveals it only as it arrives, so both framings are
    // tried, also with an empty body.
    const Case cases[] = {
        {kLimit, false, true},     {kLimit + 1, false, false}, {kLimit, true, true},
        {kLimit + 1, true, false}, {0, false, true},           {0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.chunked ? " chunked" : " with length"));
        LocalHttpServer server([&](Exchange& ex) { streamFiller(ex, c.size, c.chunked); });
        HttpRequest request;
        request.url = server.url("/");
        request.maxResponseBytes = kLimit;
        auto reply = HttpClient().perform(request);
        if (c.accepted) {
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(reply->body.size(), c.size);
        } else {
            ASSERT_FALSE(reply);
            // The message spells out the limit, so this text follows kLimit.
            EXPECT_NE(reply.error().message.find("too large (limit 100000 bytes)"), std::string::npos)
                << reply.error().message;
            EXPECT_EQ(reply.error().kind, eth::ErrorKind::ReplyTooLarge);
        }
    }
}

TEST_F(HttpClientTest, HugeReplyIsAbortedEarlyUnderTheDefaultLimit) {
    constexpr uint64_t kHuge = 100ull * 1000 * 1000;
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with length");
        // Declared outside the inner block because the server's handler writes to it; it has to
        // outlive the server and is read only after the server is gone.
        std::atomic<uint64_t> sent{0};
        std::atomic<bool> finished{false};
        {
            LocalHttpServer server([&](Exchange& ex) {
                streamFiller(ex, kHuge, chunked, &sent);
                finished = true;
            });
            auto reply = HttpClient().get(server.url("/big"));
            ASSERT_FALSE(reply);
            EXPECT_NE(reply.error().message.find("too large"), std::string::npos) << reply.error().message;
        }
        // The server stopped because the client hung up, far short of the whole reply.
        EXPECT_LT(sent.load(), kHuge / 2);
    }
    // Keeps the bound above meaningful: with a default limit of 50 million bytes or more, a client
    // that stops correctly could still have let half the reply through.
    static_assert(net::kDefaultMaxResponseBytes < 100ull * 1000 * 1000 / 2);
}

// --- proxies from the environment ------------------------------------------------------------

TEST_F(HttpClientTest, ProxyVariablesAreReadAgainForEveryRequest) {
    LocalHttpServer proxy([](Exchange& ex) {
        // A tunnel request is recorded and then refused, so the https steps need no TLS server.
        // What proves the route there is the recorded target, not a successful reply.
        if (ex.request.method == "CONNECT") {
            ex.reply(403, "", "text/plain");
            ex.closeAfter();
        } else {
            ex.reply(200, "from proxy", "text/plain");
        }
    });
    const std::string proxyUrl = proxy.origin();
    // The .invalid domain is reserved and does not resolve, so a reply to this address can only
    // have come from the proxy.
    const std::string plainUrl = "http://example.invalid/path?q=1";
    const std::string tlsUrl = "https://example.invalid/path";

    struct Step {
        const char* name;
        std::map<std::string, std::string> env;  // every other proxy variable is unset
        std::string url;
        std::string targetSeen;  // empty: the proxy must not see the request
    };
    // The order matters: steps with and without a proxy alternate, so a setting kept from an
    // earlier request would show. A proxy receives the full URL as target for plain http, but only
    // host and port for https, here with the default port 443.
    const Step steps[] = {
        {"http_proxy", {{"http_proxy", proxyUrl}}, plainUrl, plainUrl},
        {"all unset again", {}, plainUrl, ""},
        {"HTTP_PROXY", {{"HTTP_PROXY", proxyUrl}}, plainUrl, plainUrl},
        {"proxy without scheme", {{"http_proxy", "127.0.0.1:" + std::to_string(proxy.port())}}, plainUrl, plainUrl},
        {"https_proxy does not serve http", {{"https_proxy", proxyUrl}, {"HTTPS_PROXY", proxyUrl}}, plainUrl, ""},
        {"https_proxy tunnels https", {{"https_proxy", proxyUrl}}, tlsUrl, "example.invalid:443"},
        {"HTTPS_PROXY tunnels https", {{"HTTPS_PROXY", proxyUrl}}, tlsUrl, "example.invalid:443"},
        {"http_proxy does not serve https", {{"http_proxy", proxyUrl}}, tlsUrl, ""},
        {"no_proxy names the host", {{"http_proxy", proxyUrl}, {"no_proxy", "example.invalid"}}, plainUrl, ""},
        {"NO_PROXY by domain", {{"http_proxy", proxyUrl}, {"NO_PROXY", ".invalid"}}, plainUrl, ""},
        {"no_proxy for another host", {{"http_proxy", proxyUrl}, {"no_proxy", "example.org"}}, plainUrl, plainUrl},
        {"set once more", {{"http_proxy", proxyUrl}}, plainUrl, plainUrl},
    };

    HttpClient client;  // one client throughout: nothing may be cached between requests
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Clears what the previous step set, so that only the variables of this step count.
        for (const char* name : kProxyVariables) net::unsetProxyVariable(name);
        for (const auto& [name, value] : step.env) net::setProxyVariable(name.c_str(), value);

        // The proxy lives through all steps and its record keeps growing, so each step compares
        // against the count just before its request.
        const size_t before = proxy.requestCount();
        HttpRequest request;
        request.url = step.url;
        request.timeout = 3000ms;
        auto reply = client.perform(request);
        const auto seen = proxy.requests();
        if (step.targetSeen.empty()) {
            EXPECT_EQ(seen.size(), before) << "went through the proxy";
            // Without the proxy the client tries the host directly and fails at the name lookup.
            EXPECT_FALSE(reply) << "example.invalid must not resolve";
        } else {
            ASSERT_EQ(seen.size(), before + 1) << (reply ? "direct" : reply.error().message);
            EXPECT_EQ(seen.back().target, step.targetSeen);
            if (step.url == plainUrl) {
                ASSERT_TRUE(reply) << reply.error().message;
                EXPECT_EQ(reply->body, "from proxy");
                // The Host header names the target, not the proxy's own address.
                EXPECT_EQ(seen.back().header("host"), "example.invalid");
            } else {
                EXPECT_EQ(seen.back().method, "CONNECT");
                // The proxy's 403 to CONNECT must surface as an error; it is not the answer of the
                // site asked for.
                EXPECT_FALSE(reply);
            }
        }
    }
}

TEST_F(HttpClientTest, PlainSetenvIsSeenToo) {
    LocalHttpServer proxy([](Exchange& ex) { ex.reply(200, "from proxy", "text/plain"); });
    // The client is built before the variable is set below, so it has to look at the environment
    // when it sends, not when it is constructed.
    HttpClient client;
    ::setenv("http_proxy", proxy.origin().c_str(), 1);
    auto viaProxy = client.get("http://example.invalid/a");
    ASSERT_TRUE(viaProxy) << viaProxy.error().message;
    EXPECT_EQ(viaProxy->body, "from proxy");
    ::unsetenv("http_proxy");
    HttpRequest request;
    request.url = "http://example.invalid/b";
    request.timeout = 3000ms;
    EXPECT_FALSE(client.perform(request));
    // The count stays at the first request, so the second failed on the direct route and did not
    // reach the proxy.
    EXPECT_EQ(proxy.requestCount(), 1u);
}

TEST_F(HttpClientTest, LoopbackHostsBypassTheProxy) {
    LocalHttpServer server([](Exchange& ex) { ex.reply(200, "direct", "text/plain"); });
    // Nothing listens on this port, so a request sent to the proxy would fail; a reply proves that
    // it was bypassed. No exception list is set, as the fixture cleared both no_proxy names.
    const std::string deadProxy = "http://127.0.0.1:" + std::to_string(LocalHttpServer::unusedPort());
    net::setProxyVariable("http_proxy", deadProxy);
    net::setProxyVariable("HTTP_PROXY", deadProxy);
    HttpClient client;
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        auto reply = client.get("http://" + host + ":" + std::to_string(server.port()) + "/");
        ASSERT_TRUE(reply) << host << ": " << reply.error().message;
        EXPECT_EQ(reply->body, "direct");
    }
}

// --- multipart upload ------------------------------------------------------------------------

struct MultipartField {
    std::string disposition;
    std::string contentType;
    std::string data;
};

// Splits a multipart/form-data body; each field keyed by its name.
std::map<std::string, MultipartField> parseMultipart(const std::string& contentType, const std::string& body) {
    // Malformed input does not raise an error: without a boundary the map stays empty, and a
    // broken part ends the loop with the fields found so far. The caller's check of the field
    // count catches both.
    std::map<std::string, MultipartField> out;
    const std::string marker = "boundary=";
    const size_t at = contentType.find(marker);
    if (at == std::string::npos) return out;
    std::string boundary = contentType.substr(at + marker.size());
    // The boundary parameter may be quoted; this drops the quote at each end.
    if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
    const std::string delimiter = "--" + boundary;
    size_t position = body.find(delimiter);
    while (position != std::string::npos) {
        position += delimiter.size();
        if (body.compare(position, 2, "--") == 0) break;  // closing delimiter
        position += 2;                                    // CRLF after the delimiter
        const size_t headEnd = body.find("\r\n\r\n", position);
        // The line break before a delimiter belongs to the delimiter, not to the data, so it is
        // part of the search text. Line breaks inside a file stay in its data, and the lookalike
        // boundary in the sample does not match.
        const size_t next = body.find("\r\n" + delimiter, headEnd);
        if (headEnd == std::string::npos || next == std::string::npos) break;
        MultipartField field;
        std::string head = body.substr(position, headEnd - position);
        // Skips the 4 bytes of the blank line that ends the part's header; the rest up to the next
        // delimiter is taken byte for byte.
        field.data = body.substr(headEnd + 4, next - headEnd - 4);
        size_t lineStart = 0;
        while (lineStart < head.size()) {
            size_t lineEnd = head.find("\r\n", lineStart);
            if (lineEnd == std::string::npos) lineEnd = head.size();
            const std::string line = head.substr(lineStart, lineEnd - lineStart);
            // Lowered only to compare the header name; the value is cut from the original line and
            // keeps its case.
            const std::string lower = nettest::lowerAscii(line);
            // 21 is the 20 characters of the name with its colon plus one space; for the content
            // type below it is 13 + 1 = 14. Both expect exactly one space after the colon.
            if (lower.starts_with("content-disposition:")) field.disposition = line.substr(21);
            if (lower.starts_with("content-type:")) field.contentType = line.substr(14);
            lineStart = lineEnd + 2;
        }
        // Finds the first match, which is the field's name as long as it stands before filename,
        // whose ending would match too. The 6 added below is the length of the search text.
        const size_t nameAt = field.disposition.find("name=\"");
        const size_t nameEnd = field.disposition.find('"', nameAt + 6);
        // A repeated name replaces the earlier field, so a duplicate lowers the count.
        out[field.disposition.substr(nameAt + 6, nameEnd - nameAt - 6)] = field;
        // Steps over the line break only, leaving the position at the start of the delimiter,
        // where the top of the loop expects it.
        position = next + 2;
    }
    return out;
}

TEST_F(HttpClientTest, MultipartUploadCarriesFileAndTextFields) {
    LocalHttpServer server([](Exchange& ex) { ex.reply(200, R"({"code":0})"); });
    const std::string picture = binarySample();
    auto reply = HttpClient().postForm(server.url("/upload"),
                                       {FormPart::file("file", "logo.png", picture),
                                        FormPart::text("name", "Dravolk 代币"), FormPart::text("symbol", "DRV")},
                                       {{"Meme-Web-Access", "session-1"}});
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 200);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("meme-web-access"), "session-1");
    const std::string contentType = seen[0].header("content-type");
    EXPECT_TRUE(contentType.starts_with("multipart/form-data; boundary=")) << contentType;

    const auto fields = parseMultipart(contentType, seen[0].body);
    ASSERT_EQ(fields.size(), 3u) << seen[0].body.substr(0, 400);
    EXPECT_EQ(fields.at("file").data, picture);
    EXPECT_EQ(fields.at("file").disposition, R"(form-data; name="file"; filename="logo.png")");
    // The .png name does not decide the type: a file part goes out with the general binary type.
    EXPECT_EQ(fields.at("file").contentType, "application/octet-stream");
    EXPECT_EQ(fields.at("name").data, "Dravolk 代币");
    EXPECT_EQ(fields.at("name").disposition, R"(form-data; name="name")");
    EXPECT_EQ(fields.at("symbol").data, "DRV");
}

TEST_F(HttpClientTest, FormFileIsReadFromDisk) {
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("dravolk-net-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "picture.webp";
    const std::string bytes = binarySample();
    // The stream is a temporary that ends with this statement, so the bytes are flushed and the
    // file closed before it is read below.
    std::ofstream(path, std::ios::binary) << bytes;

    auto part = FormPart::fromFile("file", path.string());
    ASSERT_TRUE(part) << part.error().message;
    EXPECT_EQ(part->name, "file");
    // Only the last part of the path becomes the file name; the local directory is not passed on.
    EXPECT_EQ(part->fileName, "picture.webp");
    EXPECT_EQ(part->contentType, "application/octet-stream");
    EXPECT_EQ(part->data, bytes);

    auto missing = FormPart::fromFile("file", (dir / "missing.png").string());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("missing.png"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// --- many threads ----------------------------------------------------------------------------

TEST_F(HttpClientTest, ManyThreadsShareOneClient) {
    // The two servers differ in status and prefix and echo the body, so a reply handed to the
    // wrong thread or taken from the wrong host does not match.
    LocalHttpServer server([](Exchange& ex) { ex.reply(200, "echo:" + ex.request.body, "text/plain"); });
    LocalHttpServer other([](Exchange& ex) { ex.reply(201, "other:" + ex.request.body, "text/plain"); });
    const HttpClient client;
    constexpr int kThreads = 8;
    constexpr int kRequests = 25;
    std::atomic<int> good{0};
    // One slot per thread, so the threads write without a lock. A slot keeps only the thread's
    // latest failure.
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                // Unique among all requests, such as 3-17 for the eighteenth request of thread 3.
                const std::string body = std::to_string(t) + "-" + std::to_string(i);
                // Of the 25 requests of a thread, 9 go to the second server (i = 0, 3, up to 24)
                // and 16 to the first.
                const bool toOther = i % 3 == 0;  // alternate hosts on one thread's handle
                auto reply = client.post((toOther ? other : server).url("/"), body);
                const std::string expected = (toOther ? "other:" : "echo:") + body;
                if (reply && reply->body == expected && reply->status == (toOther ? 201 : 200)) ++good;
                else failures[t] = reply ? reply->body : reply.error().message;
            }
        });
    }
    // Joining comes before the slots are read, and before the client and servers that the threads
    // refer to go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good.load(), kThreads * kRequests);
    for (const auto& failure : failures) EXPECT_EQ(failure, "");
}

}  // namespace
