#pragma once
// A scripted JSON-RPC node on the local test server: canned results or errors per method,
// and a record of every call.
//
//   nettest::RpcStub node;
//   node.setResult("eth_chainId", "0x38");
//   node.setResponder("eth_getBalance", [](const json& params) { return json("0x1"); });
//   node.setError("eth_call", 3, "execution reverted: Paused", "0x08c379a0...");
//   net::RpcClient client(node.url());
//   node.callsOf("eth_getBalance")   // the params of each call, in order
//   a responder may throw NodeError{code, message} to answer with that error
//
// A method with nothing scripted answers -32601, as a node does for an unknown method.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_http_server.hpp"

namespace nettest {

// Thrown by a responder: the call is answered with this node error.
struct NodeError {
    int code = -32000;
    std::string message;
};

class RpcStub {
public:
    using json = nlohmann::json;
    using Responder = std::function<json(const json& params)>;  // returns the result

    RpcStub() : server_([this](Exchange& ex) { answer(ex); }) {}

    void setResult(const std::string& method, json result) {
        setResponder(method, [result = std::move(result)](const json&) { return result; });
    }
    void setResponder(const std::string& method, Responder responder) {
        std::lock_guard lock(mutex_);
        scripts_[method] = Script{std::move(responder), json()};
    }
    void setError(const std::string& method, int code, const std::string& message, json data = nullptr) {
        json error = {{"code", code}, {"message", message}};
        if (!data.is_null()) error["data"] = std::move(data);
        std::lock_guard lock(mutex_);
        scripts_[method] = Script{nullptr, std::move(error)};
    }

    std::string url() const { return server_.url("/"); }
    const LocalHttpServer& server() const { return server_; }

    // Every request envelope received, in order.
    std::vector<json> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The params of every call of one method, in order.
    std::vector<json> callsOf(const std::string& method) const {
        std::vector<json> out;
        for (const json& call : calls())
            if (call.value("method", "") == method) out.push_back(call["params"]);
        return out;
    }

private:
    struct Script {
        Responder responder;
        json error;
    };

    void answer(Exchange& ex) {
        const json request = json::parse(ex.request.body, nullptr, false);
        json reply = {{"jsonrpc", "2.0"}, {"id", nullptr}};
        if (!request.is_object() || !request.contains("method")) {
            reply["error"] = {{"code", -32700}, {"message", "parse error"}};
            ex.reply(200, reply.dump());
            return;
        }
        reply["id"] = request.value("id", json());
        const std::string method = request.value("method", "");
        Script script;
        bool known = false;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(request);
            if (auto it = scripts_.find(method); it != scripts_.end()) {
                script = it->second;
                known = true;
            }
        }
        if (!known)
            reply["error"] = {{"code", -32601},
                              {"message", "the method " + method + " does not exist/is not available"}};
        else if (script.responder) try {
                reply["result"] = script.responder(request.value("params", json::array()));
            } catch (const NodeError& e) {
                reply.erase("result");
                reply["error"] = {{"code", e.code}, {"message", e.message}};
            }
        else reply["error"] = script.error;
        ex.reply(200, reply.dump());
    }

    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::vector<json> calls_;
    LocalHttpServer server_;  // last: stops before the members its handler uses go away
};

}  // namespace nettest
