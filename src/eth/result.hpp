#pragma once
// Errors are values: every fallible operation returns Result<T>.
#include <string>
#include <utility>

#include <tl/expected.hpp>

namespace eth {

struct Error {
    std::string message;
};

template <typename T>
using Result = tl::expected<T, Error>;

inline tl::unexpected<Error> fail(std::string message) {
    return tl::unexpected<Error>(Error{std::move(message)});
}

}  // namespace eth
