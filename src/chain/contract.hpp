#pragma once
// A contract binding: an address and the contract's parsed interface description.
//
// The binding is pure: it builds call data and decodes results. Reads go through a
// CallTransport (eth_call at the latest block, no sender); transactions come out as a
// ContractTx (destination, value, call data) for the transaction layer to sign and send.
#include <memory>
#include <string_view>

#include "eth/abi.hpp"
#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/bytes.hpp"
#include "eth/result.hpp"

namespace net {
class RpcClient;
}

namespace chain {

// Where read-only calls go.
class CallTransport {
public:
    virtual ~CallTransport() = default;
    // The contract's return data for `data` sent to `to`.
    [[nodiscard]] virtual eth::Result<eth::Bytes> call(const eth::Address& to, const eth::Bytes& data) = 0;
};

// Reads through a JSON-RPC node: eth_call at the latest block with no sender.
class RpcCallTransport final : public CallTransport {
public:
    explicit RpcCallTransport(const net::RpcClient& rpc) : rpc_(rpc) {}
    [[nodiscard]] eth::Result<eth::Bytes> call(const eth::Address& to, const eth::Bytes& data) override;

private:
    const net::RpcClient& rpc_;
};

// A contract call to be sent as a transaction.
struct ContractTx {
    eth::Address to;
    eth::BigInt value;  // wei sent along; zero for non-payable functions
    eth::Bytes data;
};

class BoundContract {
public:
    BoundContract(const eth::Address& address, std::shared_ptr<const eth::abi::Interface> abi)
        : address_(address), abi_(std::move(abi)) {}

    const eth::Address& address() const { return address_; }
    const eth::abi::Interface& abi() const { return *abi_; }

    // The function under its lookup name (overloads: name, name0, name1, ...).
    [[nodiscard]] eth::Result<const eth::abi::Function*> method(std::string_view name) const;
    // Selector and encoded arguments.
    [[nodiscard]] eth::Result<eth::Bytes> pack(std::string_view name, const eth::abi::Values& args) const noexcept;
    // The function's results from its return data. Empty return data is an error (no contract
    // at the address, or a call that returned nothing) unless the function has no results.
    [[nodiscard]] eth::Result<eth::abi::Values> unpack(std::string_view name, eth::ByteView output) const noexcept;
    // pack, call, unpack.
    [[nodiscard]] eth::Result<eth::abi::Values> call(CallTransport& transport, std::string_view name,
                                                     const eth::abi::Values& args) const noexcept;
    // A transaction calling the function by name. A non-zero value needs a payable function.
    [[nodiscard]] eth::Result<ContractTx> transact(std::string_view name, const eth::abi::Values& args,
                                                   const eth::BigInt& value = 0) const noexcept;

    // Sends already-packed call data and returns the raw result; the error names the function.
    [[nodiscard]] eth::Result<eth::Bytes> callRaw(CallTransport& transport, std::string_view name,
                                                  const eth::Bytes& data) const noexcept;

private:
    eth::Address address_;
    std::shared_ptr<const eth::abi::Interface> abi_;
};

// Parses an interface text once per text and shares the result.
[[nodiscard]] eth::Result<std::shared_ptr<const eth::abi::Interface>> sharedInterface(std::string_view text);

}  // namespace chain
