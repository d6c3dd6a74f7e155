// The interface text built into the program against the ABI the compiler made from contracts/Cps.sol.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "chain/interfaces.hpp"
#include "eth/abi.hpp"

namespace {

// Compares two parsed contract interfaces, the compiler's JSON and the text the program carries.
// Both are reduced by functionsOf to a map from signature to Declared, so the test can walk one
// map and look up in the other, in both directions. Equal signatures must also agree on lookup
// name, mutability and result types, which a signature alone does not show.
struct Declared {
    std::string lookupName;  // overloads: name, name0, ... in declaration order
    std::string mutability;
    std::string outputs;  // canonical result types

    bool operator==(const Declared&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so a mismatch prints both declarations as
// text and not as raw bytes.
void PrintTo(const Declared& d, std::ostream* os) {
    *os << d.lookupName << " " << d.mutability << " returns (" << d.outputs << ")";
}

// Every function by its signature.
std::map<std::string, Declared> functionsOf(const eth::abi::Interface& abi) {
    std::map<std::string, Declared> out;
    for (const auto& f : abi.functions) {
        std::string outputs;
        for (const auto& t : f.outputTypes()) outputs += (outputs.empty() ? "" : ",") + t.canonical();
        // Overloads have different signatures and keep separate entries; their suffixed names stay
        // in the value, so a changed declaration order shows as a mismatch.
        out[f.signature()] = Declared{f.name, f.stateMutability, outputs};
    }
    return out;
}

}  // namespace

TEST(CpsInterfaceText, DeclaresExactlyTheCompiledContractsFunctions) {
    std::ifstream in(DRAVOLK_SOURCE_DIR "/contracts/abi/Cps.json");
    ASSERT_TRUE(in) << "contracts/abi/Cps.json";
    std::stringstream text;
    text << in.rdbuf();
    auto compiled = eth::abi::parseInterface(text.str());
    ASSERT_TRUE(compiled) << compiled.error().message;
    auto builtIn = eth::abi::parseInterface(chain::cpsInterface());
    ASSERT_TRUE(builtIn) << builtIn.error().message;

    const auto want = functionsOf(*compiled);
    const auto have = functionsOf(*builtIn);
    // Getters of the contract that the program has no use for.
    const std::set<std::string> contractOnly{"WETH()"};
    for (const auto& [signature, declared] : want) {
        if (contractOnly.contains(signature)) continue;
        auto it = have.find(signature);
        if (it == have.end()) {
            ADD_FAILURE() << "the built-in interface lacks " << signature;
            continue;
        }
        EXPECT_EQ(it->second, declared) << signature;
    }
    for (const auto& [signature, declared] : have)
        EXPECT_TRUE(want.contains(signature)) << "the contract has no " << signature;
    EXPECT_EQ(builtIn->hasReceive, compiled->hasReceive);
    EXPECT_EQ(builtIn->hasFallback, compiled->hasFallback);
    // Two empty maps would pass both loops, so a lower bound on the count is needed.
    EXPECT_GE(want.size(), 21u) << "fewer functions than the program calls";
}
