#pragma once
// The fault proxy of devnet/lib/fault_proxy.mjs, run by node as a child of the test: the program
// talks to url() and the proxy passes every request on to the target, dropping, resetting or
// stalling what the test asks for. The child ends when the object goes (its stdin closes).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "net/http_client.hpp"

namespace devnet {

class FaultProxy {
public:
    explicit FaultProxy(const std::string& target) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        const std::string script = std::string(DRAVOLK_SOURCE_DIR) + "/devnet/lib/fault_proxy.mjs";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::execlp("node", "node", script.c_str(), target.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        if (line.rfind("listening ", 0) != 0) throw std::runtime_error("the fault proxy did not start");
        url_ = "http://127.0.0.1:" + line.substr(10) + "/";
    }
    ~FaultProxy() {
        ::close(stdin_);
        int status = 0;
        if (::waitpid(pid_, &status, 0) < 0) ::kill(pid_, SIGKILL);
    }
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    const std::string& url() const { return url_; }

    // {"mode": "drop" | "reset-after" | "stall" | "pass", "method": …, "count": n, "after": n}
    void set(const nlohmann::json& fault) const {
        net::HttpClient http;
        auto r = http.post(url_ + "_fault", fault.dump(), {{"Content-Type", "application/json"}});
        if (!r || r->status != 200) throw std::runtime_error("the fault proxy refused the fault");
    }
    nlohmann::json stats() const {
        net::HttpClient http;
        auto r = http.perform(net::HttpRequest{net::HttpMethod::Get, url_ + "_stats", {}, {}, {}, {}, {}});
        if (!r) throw std::runtime_error("the fault proxy did not answer");
        return nlohmann::json::parse(r->body);
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string url_;
};

}  // namespace devnet
