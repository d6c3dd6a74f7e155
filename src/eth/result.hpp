#pragma once
// Errors are values: every fallible operation returns Result<T>.
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace eth {

// What a caller may test about a failure (the text is for people).
enum class ErrorKind {
    Other,
    NodeRefused,   // the node answered with an error object: it did not take the request
    NonceUsed,     // a sent transaction's nonce is taken or the node already holds it: look it up
    NotLanded,     // a transaction that is known not to be on chain and cannot land
    OutcomeUnknown,// a sent transaction whose fate the chain did not tell
    WrongChain,    // the node serves another chain than the chosen one
    WrongPassword, // a sealed file whose MAC does not match: a wrong password or a changed file
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Other;
};

template <typename T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string message) {
    return tl::unexpected<Error>(Error{std::move(message)});
}

inline tl::unexpected<Error> fail(std::string message, ErrorKind kind) {
    return tl::unexpected<Error>(Error{std::move(message), kind});
}

}  // namespace eth
