/*
 * Reads a contract's JSON description into functions and events, and uses the result to build and
 * decode calls. parseInterface fills an Interface whose lookups go by name or selector; a Function
 * found there derives its signature from its contract name and input types, its selector from that
 * signature, and passes the argument bytes to encode and decode. Signatures and selectors are
 * computed afresh on each call, not stored. Revert data is decoded separately, without an
 * Interface.
 */
#include "eth/abi.hpp"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "eth/keccak.hpp"

#include "eth/abi_internal.hpp"

namespace eth::abi {

using nlohmann::json;
using namespace detail;

namespace {

// The older flags count only when stateMutability is absent or not a string. constant wins over
// payable, and an entry with neither becomes "nonpayable". A flag that is not a boolean makes
// value throw, which parseInterface turns into an error.
std::string mutabilityOf(const json& entry) {
    if (auto it = entry.find("stateMutability"); it != entry.end() && it->is_string()) return it->get<std::string>();
    bool constant = entry.value("constant", false);
    bool payable = entry.value("payable", false);
    if (constant) return "view";
    return payable ? "payable" : "nonpayable";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Interface

std::vector<Type> Function::inputTypes() const { return typesOf(inputs); }
std::vector<Type> Function::outputTypes() const { return typesOf(outputs); }
std::string Function::signature() const { return rawName + "(" + joinTypes(inputTypes()) + ")"; }
// The abi:: qualifier is needed, because the plain name would find this member, which takes no
// argument.
Selector Function::selector() const { return abi::selector(signature()); }

Result<Bytes> Function::encodeCall(const Values& args) const noexcept {
    try {
        auto body = encode(inputTypes(), args);
        if (!body) return fail(signature() + ": " + body.error().message);
        Selector sel = selector();
        Bytes out(sel.begin(), sel.end());
        out.insert(out.end(), body->begin(), body->end());
        return out;
    } catch (const std::exception& e) {
        return fail(std::string("encoding failed: ") + e.what());
    }
}

Result<Values> Function::decodeCall(ByteView callData) const noexcept {
    try {
        Selector sel = selector();
        // The size test must come first, since std::equal reads four bytes from callData.
        if (callData.size() < 4 || !std::equal(sel.begin(), sel.end(), callData.begin()))
            return fail("call data does not start with the selector of " + signature());
        return decode(inputTypes(), callData.subspan(4));
    } catch (const std::exception& e) {
        return fail(std::string("decoding failed: ") + e.what());
    }
}

Result<Values> Function::decodeOutput(ByteView data) const noexcept {
    try {
        return decode(outputTypes(), data);
    } catch (const std::exception& e) {
        return fail(std::string("decoding failed: ") + e.what());
    }
}

std::string Event::signature() const { return name + "(" + joinTypes(typesOf(inputs)) + ")"; }
Hash32 Event::topic() const { return keccak256(signature()); }

// The pointer refers into functions, so it is valid only while this Interface lives and the vector
// is not changed. The same holds for the other two lookups.
const Function* Interface::function(std::string_view name) const {
    for (const Function& f : functions)
        if (f.name == name) return &f;
    return nullptr;
}

// Hashes the signature of one function after another until a selector matches, so a caller with
// many lookups pays for this each time.
const Function* Interface::functionBySelector(const Selector& sel) const {
    for (const Function& f : functions)
        if (f.selector() == sel) return &f;
    return nullptr;
}

const Event* Interface::event(std::string_view name) const {
    for (const Event& e : events)
        if (e.name == name) return &e;
    return nullptr;
}

Result<Interface> parseInterface(std::string_view text) noexcept {
    try {
        auto doc = parseJsonText(text, "interface");
        if (!doc) return tl::unexpected(doc.error());
        if (!doc->is_array()) return fail("interface is not a JSON array");
        Interface out;
        std::set<std::string> used;
        for (const json& entry : *doc) {
            if (!entry.is_object()) return fail("interface entry is not an object");
            std::string kind = entry.value("type", std::string("function"));
            std::string name = entry.value("name", std::string());
            // Prefixes an error with the entry's name, or with its kind when it has none, as for a
            // constructor.
            auto where = [&](const Error& e) { return fail((name.empty() ? kind : name) + ": " + e.message); };
            if (kind == "function" || kind == "constructor") {
                Function f;
                f.rawName = name;
                f.stateMutability = mutabilityOf(entry);
                auto in = paramsFromJson(entry, "inputs");
                if (!in) return where(in.error());
                auto outs = paramsFromJson(entry, "outputs");
                if (!outs) return where(outs.error());
                f.inputs = std::move(*in);
                f.outputs = std::move(*outs);
                // The constructor skips the name check and the overload naming, so its lookup name
                // stays empty. A later constructor entry replaces an earlier one.
                if (kind == "constructor") {
                    out.constructor = std::move(f);
                    continue;
                }
                if (name.empty() || !isIdentStart(name[0]) ||
                    !std::all_of(name.begin(), name.end(), [](char c) { return isIdentChar(c); }))
                    return fail("invalid function name: '" + name + "'");
                std::string lookup = name;
                // Tries suffixes until a name is free, so generated names cannot clash with
                // declared ones: f, f0, f gives f, f0, f1, while f, f, f0 gives f, f0, f00.
                // Function::rawName keeps the contract name, on which the selector depends.
                for (int idx = 0; used.count(lookup); ++idx) lookup = name + std::to_string(idx);
                used.insert(lookup);
                f.name = std::move(lookup);
                out.functions.push_back(std::move(f));
            } else if (kind == "event") {
                Event e;
                e.name = name;
                e.anonymous = entry.value("anonymous", false);
                auto in = paramsFromJson(entry, "inputs");
                if (!in) return where(in.error());
                e.inputs = std::move(*in);
                out.events.push_back(std::move(e));
            } else if (kind == "receive") {
                out.hasReceive = true;
            } else if (kind == "fallback") {
                out.hasFallback = true;
            } else if (kind == "error") {
                // Parsed only as a check: the result is dropped, but a malformed error entry still
                // fails the whole interface.
                auto in = paramsFromJson(entry, "inputs");
                if (!in) return where(in.error());
            } else {
                return fail("unknown interface entry type: " + kind);
            }
        }
        return out;
    } catch (const std::exception& e) {
        return fail(std::string("invalid interface: ") + e.what());
    }
}

std::optional<std::string> decodeRevertReason(ByteView data) noexcept {
    try {
        static const Selector kError = selector("Error(string)");
        static const Selector kPanic = selector("Panic(uint256)");
        if (data.size() < 4) return std::nullopt;
        Selector sel{data[0], data[1], data[2], data[3]};
        if (sel == kError) {
            // The four selector bytes are cut off first, as offsets count from the start of the
            // arguments. A successful decode yields one string value, so the pointer below is not
            // null.
            auto v = decode({Type::string()}, data.subspan(4));
            if (!v) return std::nullopt;
            return *(*v)[0].string();
        }
        if (sel == kPanic) {
            auto v = decode({Type::unsignedInt(256)}, data.subspan(4));
            if (!v) return std::nullopt;
            // GMP's get_str(16) writes hex digits without a prefix, so code 17 becomes "panic
            // 0x11".
            return "panic 0x" + (*v)[0].integer()->get_str(16);
        }
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace eth::abi
