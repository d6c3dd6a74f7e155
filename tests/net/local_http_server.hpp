/*
 * Serves HTTP over plain sockets with one accept thread and one thread per connection, which
 * collects bytes in a buffer, cuts requests out of it, records a copy of each and then runs the
 * handler. The handler gets an Exchange, which writes to the same socket from that same thread.
 * The atomic stop flag is shared by reference with each Exchange, and socket waits are short
 * polls, so that raising the flag ends them within about one tick. A request is recorded before
 * its handler runs, so a client that has its answer will also find its request in the list.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: it records every request and lets a handler
// answer in any way, well-formed or not (wrong lengths, early close, endless streams, silence).
//
//   nettest::LocalHttpServer server([](nettest::Exchange& ex) { ex.reply(200, "{}"); });
//   client.post(server.url("/rpc"), ...);
//   server.requests()   // what arrived, in order
//
// Each connection is served on a thread of its own; connections stay open for further requests
// unless the handler calls closeAfter() or the client asks for "Connection: close". Request
// bodies must carry Content-Length (chunked request bodies are not understood). The destructor
// stops every thread; a handler blocked in send() or waitForClientClose() returns at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nettest {

// Changes only the bytes A to Z and ignores the locale, which is enough for header names and for
// tokens such as "close". Other bytes, UTF-8 included, pass through as they are.
inline std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Owns copies of all its text, so it stays valid after serve() has erased the bytes from its read
// buffer. Repeated headers are kept as separate entries in order of arrival.
struct SeenRequest {
    std::string method;
    std::string target;  // as on the request line: a path, an absolute URI (proxy) or host:port
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    // Tells a header that is present but empty from one that is absent; header() gives an empty
    // string for both.
    bool hasHeader(std::string_view name) const {
        for (const auto& [key, value] : headers)
            if (key == lowerAscii(name)) return true;
        return false;
    }
    // The first match wins when a header was sent more than once.
    std::string header(std::string_view name) const {
        for (const auto& [key, value] : headers)
            if (key == lowerAscii(name)) return value;
        return {};
    }
};

namespace detail {

// Writing to a connection the client has closed raises SIGPIPE, which by default ends the whole
// test process. Where the socket option exists it is set once per accepted connection; elsewhere
// sendFlags() suppresses the signal on each write.
inline void noSigPipe(int fd) {
#ifdef SO_NOSIGPIPE
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#else
    (void)fd;
#endif
}

inline int sendFlags() {
#ifdef MSG_NOSIGNAL
    // MSG_DONTWAIT keeps a write from blocking although the socket itself is in blocking mode.
    // With a full socket buffer the call fails with EAGAIN, and Exchange::send() goes back to a
    // poll, where it can notice the stop flag.
    return MSG_NOSIGNAL | MSG_DONTWAIT;
#else
    return MSG_DONTWAIT;
#endif
}

// Longest single wait, in milliseconds, before a loop looks at the stop flag again. A larger value
// makes the destructor slower, a smaller one makes idle threads wake more often.
constexpr int kPollTickMs = 20;

}  // namespace detail

// One request on one connection, handed to the handler.
class Exchange {
public:
    // Keeps references to the request and the stop flag, and only borrows the descriptor. All
    // three outlive the handler call but not much more, so a handler must not keep the Exchange
    // for later use.
    Exchange(int fd, const SeenRequest& request, const std::atomic<bool>& stopping)
        : request(request), fd_(fd), stopping_(stopping) {}

    const SeenRequest& request;

    // Writes all bytes; false once the client is gone or the server stops.
    bool send(std::string_view bytes) {
        // An empty string succeeds without touching the socket, so reply() with an empty body
        // returns true once its head is written.
        while (!bytes.empty()) {
            if (stopping_) return false;
            pollfd p{fd_, POLLOUT, 0};
            const int ready = ::poll(&p, 1, detail::kPollTickMs);
            if (ready < 0 && errno != EINTR) return false;
            // A timeout (0) or an interrupted poll (-1 with EINTR) only means trying again, after
            // another look at the stop flag.
            if (ready <= 0) continue;
            if (p.revents & (POLLERR | POLLNVAL)) return false;
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), detail::sendFlags());
            if (n < 0) {
                // These errors are temporary: the buffer filled up between poll and send, or a
                // signal came in. Other errors mean that the connection can no longer be used.
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                return false;
            }
            // The kernel may take only part of the data. If 60000 of 100000 bytes are accepted,
            // the view shrinks to the remaining 40000 and the loop goes round again.
            bytes.remove_prefix(static_cast<size_t>(n));
            sent_ += static_cast<uint64_t>(n);
        }
        return true;
    }

    // A complete response with Content-Length.
    bool reply(int status, std::string_view body, std::string_view contentType = "application/json",
               std::string_view extraHeaders = "") {
        // extraHeaders is pasted in just before the blank line, so each line in it must end with
        // its own "\r\n", as in "Retry-After: 1\r\n". Without that the blank line would merge into
        // the last header and the client would not find the end of the head.
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
        head += "Content-Type: " + std::string(contentType) + "\r\n";
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        head += extraHeaders;
        head += "\r\n";
        return send(head) && send(body);
    }

    // Blocks until the client closes its end of the connection, the server stops, or max passes.
    void waitForClientClose(std::chrono::milliseconds max = std::chrono::seconds(20)) {
        // A steady clock keeps the limit right even if the system time is changed during the wait.
        const auto until = std::chrono::steady_clock::now() + max;
        char scratch[4096];
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, detail::kPollTickMs);
            if (ready < 0 && errno != EINTR) return;
            if (ready <= 0) continue;
            // Whatever the client still sends is read and dropped, because the end of the stream
            // shows up only after the bytes before it have been taken. A further request sent
            // during this wait is therefore lost, not recorded.
            const ssize_t n = ::recv(fd_, scratch, sizeof scratch, 0);
            // Zero is an orderly close by the client; a negative result, such as a connection
            // reset, ends the wait as well.
            if (n <= 0) return;
        }
    }

    // Close the connection when the handler returns instead of waiting for another request.
    void closeAfter() { close_ = true; }
    bool closeRequested() const { return close_; }
    // Bytes written so far in this exchange.
    uint64_t bytesSent() const { return sent_; }

    // Codes without an entry get the neutral word "Status"; HTTP clients go by the number, not by
    // this phrase.
    static std::string reason(int status) {
        switch (status) {
            case 200: return "OK";
            case 400: return "Bad Request";
            case 403: return "Forbidden";
            case 404: return "Not Found";
            case 429: return "Too Many Requests";
            case 500: return "Internal Server Error";
            case 502: return "Bad Gateway";
            default: return "Status";
        }
    }

private:
    // Borrowed from the connection thread, which closes it after serve() has returned.
    int fd_;
    const std::atomic<bool>& stopping_;
    bool close_ = false;
    // Counts everything written through send(): heads, chunk framing and also the 25 bytes of a
    // "100 Continue" that serve() sent before the handler ran.
    uint64_t sent_ = 0;
};

// Answers 200 with `size` bytes of filler, framed by Content-Length or chunked, then closes.
// Stops early when the client hangs up; `sent` (if given) counts the body bytes written.
inline void streamFiller(Exchange& ex, uint64_t size, bool chunked, std::atomic<uint64_t>* sent = nullptr) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    head += chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: " + std::to_string(size) + "\r\n\r\n";
    // Requested before the first write, so that the early returns below close the connection too.
    // A response broken off halfway would otherwise leave it open with its framing incomplete.
    ex.closeAfter();
    if (!ex.send(head)) return;
    const std::string block(64 * 1024, 'x');
    uint64_t left = size;
    while (left > 0) {
        // The minimum is taken in 64 bits before narrowing. For 100,000,000 bytes this gives 1525
        // full blocks of 65536 and a last one of 57600.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        std::string piece;
        if (chunked) {
            char sizeLine[32];
            // Chunk sizes are written in hexadecimal without a prefix: a full block is announced
            // as "10000", the last 57600 bytes as "e100".
            std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", n);
            piece = sizeLine + block.substr(0, n) + "\r\n";
        } else {
            piece = block.substr(0, n);
        }
        if (!ex.send(piece)) return;
        left -= n;
        // Updated only after a piece has been written completely, and without the chunk framing. A
        // piece cut off by the client's hangup is not counted, so the figure can be a little below
        // what left the socket.
        if (sent) *sent = size - left;
    }
    // The empty chunk marks the end of the body; without it the client would take the close for a
    // truncated reply. With size 0 it is the only chunk sent.
    if (chunked) ex.send("0\r\n\r\n");
}

// Owns the listening socket, the accept thread and all connection threads. The handler is one
// object shared by those threads and may run on several at once, so state it captures needs its
// own locking and must outlive the server.
class LocalHttpServer {
public:
    using Handler = std::function<void(Exchange&)>;

    // Once the constructor returns, clients may connect at once: the socket is already listening,
    // and the kernel queues connections until the accept thread picks them up.
    explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listenFd_ < 0) throw std::runtime_error("socket() failed");
        int one = 1;
        setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so servers in the same process or in parallel
        // test runs do not collide.
        address.sin_port = 0;
        // No destructor runs for an object whose constructor throws, so the socket has to be
        // closed by hand on this path.
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listenFd_, 128) != 0) {
            ::close(listenFd_);
            throw std::runtime_error("bind/listen on 127.0.0.1 failed");
        }
        // Reads back the port the kernel chose and overwrites the 0 in address.
        socklen_t length = sizeof address;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last, because the thread uses listenFd_ as soon as it runs, and an exception
        // thrown after this point would destroy a thread that is still joinable.
        acceptThread_ = std::thread([this] { acceptLoop(); });
    }

    // The order matters: the flag goes up, then the accept thread is joined so that no connection
    // thread can be added, and only then are the connection threads joined. A handler that waits
    // on something other than this Exchange holds the destructor up until it returns.
    ~LocalHttpServer() {
        stopping_ = true;
        if (acceptThread_.joinable()) acceptThread_.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            // The threads are moved out under the lock but joined outside it. A connection thread
            // may still need mutex_ to record its request, and joining it with the lock held would
            // deadlock.
            threads.swap(connectionThreads_);
        }
        for (auto& thread : threads) thread.join();
        ::close(listenFd_);
    }

    // The running threads hold the address of this object, so it must stay where it is; deleting
    // the copy operations also keeps the compiler from providing moves.
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    uint16_t port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The path is appended as it stands and so has to begin with "/".
    std::string url(std::string_view path = "/") const { return origin() + std::string(path); }

    // Returns a copy, so the caller can index it freely while connection threads go on recording.
    std::vector<SeenRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t requestCount() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

    // A loopback port with nothing listening (bound once, then released).
    static uint16_t unusedPort() {
        // The socket is bound with port 0, which makes the kernel name a free port, but it does
        // not listen. Nothing reserves the number after the close, so it should be used soon.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        return ntohs(address.sin_port);
    }

private:
    void acceptLoop() {
        while (!stopping_) {
            pollfd p{listenFd_, POLLIN, 0};
            // Waiting in poll and not in accept() gives the loop a chance to see the stop flag on
            // every tick. Timeouts and errors both lead to another round.
            if (::poll(&p, 1, detail::kPollTickMs) <= 0) continue;
            const int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            detail::noSigPipe(fd);
            std::lock_guard lock(mutex_);
            // The new thread gets the descriptor by value and is its only owner, so the close
            // after serve() covers every way out of it. Finished threads stay in the vector until
            // the destructor joins them.
            connectionThreads_.emplace_back([this, fd] {
                serve(fd);
                ::close(fd);
            });
        }
    }

    // Reads more bytes into buffer; false on end of stream, error or stop.
    bool readMore(int fd, std::string& buffer) {
        // Appends the result of one successful recv, however small, and returns; callers loop
        // until they have what they need.
        char chunk[16384];
        while (!stopping_) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, detail::kPollTickMs);
            if (ready < 0 && errno != EINTR) return false;
            if (ready <= 0) continue;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            // Zero means the client has finished sending. The callers then drop the connection,
            // and a request that has arrived only in part is not recorded.
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
        return false;
    }

    // Handles the requests of one connection in turn. The buffer outlives each round, since one
    // recv may bring the end of a request together with the start of the next; what is left over
    // begins the next round.
    void serve(int fd) {
        std::string buffer;
        while (!stopping_) {
            size_t headerEnd;
            // The search comes before the size check, so the limit of 1 MiB applies only while the
            // end of the header block has not been found. It stops a client that sends headers
            // without end.
            while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos)
                if (buffer.size() > (1u << 20) || !readMore(fd, buffer)) return;

            SeenRequest request;
            // A view into buffer, valid only until the erase below; what is needed later is copied
            // into request before that.
            std::string_view head(buffer.data(), headerEnd);
            const size_t lineEnd = head.find("\r\n");
            std::string_view requestLine = head.substr(0, lineEnd);
            const size_t space1 = requestLine.find(' ');
            // With no space at all, space1 + 1 wraps round to 0 and this search fails as well, so
            // the check below covers both cases.
            const size_t space2 = requestLine.find(' ', space1 + 1);
            if (space1 == std::string_view::npos || space2 == std::string_view::npos) return;
            request.method = std::string(requestLine.substr(0, space1));
            // For "POST /rpc HTTP/1.1" the spaces are at 4 and 9, which gives 4 characters from
            // position 5: "/rpc".
            request.target = std::string(requestLine.substr(space1 + 1, space2 - space1 - 1));
            size_t position = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
            while (position < head.size()) {
                size_t next = head.find("\r\n", position);
                // The last header has no line end inside head, since head stops in front of the
                // blank line. position then moves past the end and the loop finishes.
                if (next == std::string_view::npos) next = head.size();
                std::string_view line = head.substr(position, next - position);
                const size_t colon = line.find(':');
                if (colon != std::string_view::npos) {
                    std::string_view value = line.substr(colon + 1);
                    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
                    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
                    request.headers.emplace_back(lowerAscii(line.substr(0, colon)), std::string(value));
                }
                position = next + 2;
            }
            buffer.erase(0, headerEnd + 4);

            Exchange exchange(fd, request, stopping_);
            // A client that sent this header holds its body back until it sees the interim answer;
            // without it the body loop below could sit waiting for bytes the client has not sent.
            if (lowerAscii(request.header("expect")) == "100-continue" &&
                !exchange.send("HTTP/1.1 100 Continue\r\n\r\n"))
                return;
            const std::string lengthText = request.header("content-length");
            // Without a Content-Length the body counts as empty, and any bytes that follow are
            // read as the next request.
            const size_t length = lengthText.empty() ? 0 : std::strtoull(lengthText.c_str(), nullptr, 10);
            while (buffer.size() < length)
                if (!readMore(fd, buffer)) return;
            request.body = buffer.substr(0, length);
            buffer.erase(0, length);

            {
                // The lock covers only the recording. If it were held during the handler, a
                // handler calling requests() would deadlock and connections would have to wait for
                // each other.
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            // An exception leaving a thread function would terminate the process. Here it just
            // closes the connection, which the client sees as a missing or incomplete answer.
            try {
                handler_(exchange);
            } catch (...) {
                return;
            }
            if (exchange.closeRequested() || lowerAscii(request.header("connection")) == "close") return;
        }
    }

    Handler handler_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    // Raised once, in the destructor, and not lowered again. Each loop that waits on a socket
    // reads it.
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    // Guards connectionThreads_ and requests_; mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    std::vector<std::thread> connectionThreads_;
    std::vector<SeenRequest> requests_;
};

}  // namespace nettest
