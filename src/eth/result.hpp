#pragma once
// Errors are values: every fallible operation returns Result<T>.
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace eth {

// What a caller may test about a failure (the text is for people).
enum class ErrorKind {
    Other,
    NodeRefused,     // the node answered with an error object: it did not take the request
    NonceUsed,       // a sent transaction's nonce is taken or the node already holds it: look it up
    NotLanded,       // a transaction that is known not to be on chain and cannot land
    OutcomeUnknown,  // a sent transaction whose fate the chain did not tell
    WrongChain,      // the node serves another chain than the chosen one
    WrongPassword,   // a sealed file whose MAC does not match: a wrong password or a changed file
    Timeout,         // a request that got no answer in time
    Unreachable,     // a request that did not reach the server or got no answer: the link failed
    ReplyCut,        // an answer cut off before its end
    ReplyTooLarge,   // an answer past the size the request allows
    HttpStatus,      // the server answered with an HTTP error status
    BadReply,        // an answer that does not read as one: not JSON, not the expected shape
};

struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Other;
};

template <typename T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string message) { return tl::unexpected<Error>(Error{std::move(message)}); }

inline tl::unexpected<Error> fail(std::string message, ErrorKind kind) {
    return tl::unexpected<Error>(Error{std::move(message), kind});
}

// A cause's failure with what was being done in front ("<context>: <cause>"); the kind stays.
inline tl::unexpected<Error> failWith(const std::string& context, const Error& cause) {
    return tl::unexpected<Error>(Error{context + ": " + cause.message, cause.kind});
}

}  // namespace eth
