/*
 * Encodes contract calls and decodes their results by a parsed interface. A read runs through
 * pack, callRaw and unpack and stops at the first error; transact only builds the transaction and
 * sends nothing. Failures come back as error results, including standard exceptions thrown on the
 * way. Parsed interfaces are shared across the process through a locked cache.
 */
#include "chain/contract.hpp"

#include <map>
#include <mutex>
#include <string>

#include "net/rpc_client.hpp"

namespace chain {

using eth::fail;

eth::Result<eth::Bytes> RpcCallTransport::call(const eth::Address& to, const eth::Bytes& data) {
    net::CallMessage msg;
    msg.to = to;
    msg.data = data;
    return rpc_.call(msg);
}

eth::Result<const eth::abi::Function*> BoundContract::method(std::string_view name) const {
    const eth::abi::Function* f = abi_->function(name);
    if (!f) return fail("method '" + std::string(name) + "' not found");
    return f;
}

eth::Result<eth::Bytes> BoundContract::pack(std::string_view name, const eth::abi::Values& args) const noexcept {
    // An exception leaving a noexcept function would end the program, so standard exceptions
    // become an error result here.
    try {
        auto f = method(name);
        if (!f) return tl::unexpected(f.error());
        return (*f)->encodeCall(args);
    } catch (const std::exception& e) {
        return fail(std::string("encoding failed: ") + e.what());
    }
}

eth::Result<eth::abi::Values> BoundContract::unpack(std::string_view name, eth::ByteView output) const noexcept {
    try {
        auto f = method(name);
        if (!f) return tl::unexpected(f.error());
        // A call to an address without code succeeds with empty data, so this is checked before
        // decoding to give a message that names the likely cause.
        if (output.empty() && !(*f)->outputs.empty())
            return fail((*f)->rawName + ": empty result (no contract at " + address_.checksum() + "?)");
        auto v = (*f)->decodeOutput(output);
        if (!v) return fail((*f)->rawName + ": " + v.error().message);
        return v;
    } catch (const std::exception& e) {
        return fail(std::string("decoding failed: ") + e.what());
    }
}

eth::Result<eth::Bytes> BoundContract::callRaw(CallTransport& transport, std::string_view name,
                                               const eth::Bytes& data) const noexcept {
    try {
        auto out = transport.call(address_, data);
        // The function name is put in front of the message, while the error's kind is passed on so
        // that callers can still tell failures apart.
        if (!out) return fail(std::string(name) + ": " + out.error().message, out.error().kind);
        return out;
    } catch (const std::exception& e) {
        return fail(std::string(name) + ": " + e.what());
    }
}

eth::Result<eth::abi::Values> BoundContract::call(CallTransport& transport, std::string_view name,
                                                  const eth::abi::Values& args) const noexcept {
    auto data = pack(name, args);
    // Arguments that do not encode end the call here, before any request is made.
    if (!data) return tl::unexpected(data.error());
    auto out = callRaw(transport, name, *data);
    if (!out) return tl::unexpected(out.error());
    return unpack(name, *out);
}

eth::Result<ContractTx> BoundContract::transact(std::string_view name, const eth::abi::Values& args,
                                                const eth::BigInt& value) const noexcept {
    try {
        auto f = method(name);
        if (!f) return tl::unexpected(f.error());
        // The sign is tested first, so a negative value is reported as such even for a function
        // that is not payable. A value of 0 passes for any function, 1 wei only for a payable one.
        if (sgn(value) < 0) return fail((*f)->rawName + ": negative value");
        if (sgn(value) != 0 && !(*f)->payable()) return fail((*f)->rawName + " is not payable");
        auto data = (*f)->encodeCall(args);
        if (!data) return tl::unexpected(data.error());
        return ContractTx{address_, value, std::move(*data)};
    } catch (const std::exception& e) {
        return fail(std::string("encoding failed: ") + e.what());
    }
}

eth::Result<std::shared_ptr<const eth::abi::Interface>> sharedInterface(std::string_view text) {
    static std::mutex mu;
    // std::less<> lets find compare a string_view directly, so a hit builds no temporary string.
    static std::map<std::string, std::shared_ptr<const eth::abi::Interface>, std::less<>> cache;
    // Held while parsing too: two threads asking for the same new text parse it once, and the
    // second finds it in the cache.
    std::lock_guard lock(mu);
    if (auto it = cache.find(text); it != cache.end()) return it->second;
    auto parsed = eth::abi::parseInterface(text);
    // A failed parse is not cached, so the same text is parsed again on the next request.
    if (!parsed) return fail("interface does not parse: " + parsed.error().message);
    auto shared = std::make_shared<const eth::abi::Interface>(std::move(*parsed));
    // Entries are not removed, so the cache grows by one per distinct text and keeps its
    // interfaces alive after their bindings are gone.
    cache.emplace(std::string(text), shared);
    return shared;
}

}  // namespace chain
