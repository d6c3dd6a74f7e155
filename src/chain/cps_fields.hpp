#pragma once
// Shape checks of the helper contract's decoded results, shared by its record codecs and its reads:
// a reader of a tuple's components by kind, and the edge where its failure becomes an Error.
#include <string>

#include "eth/abi.hpp"
#include "eth/address.hpp"
#include "eth/bigint.hpp"
#include "eth/result.hpp"

namespace chain::detail {

using eth::Address;
using eth::BigInt;
using eth::abi::Value;

// Thrown by Fields and the helper contract's decoders, caught at each decoder's edge (guarded).
struct ShapeError {
    std::string message;
};

// Reads the components of a tuple value in order, checking each one's kind.
class Fields {
public:
    Fields(Value&&, size_t, const char*) = delete;
    // Keeps a pointer into v: v must outlive the reader.
    Fields(const Value& v, size_t count, const char* record) : record_(record) {
        list_ = v.list();
        if (!list_ || list_->size() != count)
            throw ShapeError{std::string(record) + ": expected " + std::to_string(count) + " components"};
    }

    BigInt integer() {
        const BigInt* x = next().integer();
        if (!x) bad("integer");
        return *x;
    }
    Address address() {
        const Address* a = next().address();
        if (!a) bad("address");
        return *a;
    }
    bool boolean() {
        const bool* b = next().boolean();
        if (!b) bad("bool");
        return *b;
    }
    std::string string() {
        const std::string* s = next().string();
        if (!s) bad("string");
        return *s;
    }
    uint8_t u8() {
        BigInt x = integer();
        if (sgn(x) < 0 || x > 255) bad("uint8");
        return static_cast<uint8_t>(x.get_ui());
    }
    int64_t i64() {
        BigInt x = integer();
        if (!x.fits_slong_p()) bad("int64");
        return static_cast<int64_t>(x.get_si());
    }
    const Value& value() { return next(); }

private:
    const Value& next() {
        if (i_ >= list_->size()) throw ShapeError{std::string(record_) + ": too few components"};
        return (*list_)[i_++];
    }
    [[noreturn]] void bad(const char* kind) {
        throw ShapeError{std::string(record_) + ": component " + std::to_string(i_) + " is not a " + kind};
    }

    const Value::List* list_ = nullptr;
    const char* record_;
    size_t i_ = 0;
};

template <typename F>
auto guarded(F&& f) noexcept -> decltype(f()) {
    try {
        return f();
    } catch (const ShapeError& e) {
        return eth::fail(e.message);
    } catch (const std::exception& e) {
        return eth::fail(std::string("unexpected result: ") + e.what());
    }
}

}  // namespace chain::detail
