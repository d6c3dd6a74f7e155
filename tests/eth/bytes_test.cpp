/*
 * Pins keccak256 over text to known digests; SHA3-256 pads its input differently and would give
 * other values.
 */
#include <gtest/gtest.h>

#include "eth/address.hpp"
#include "eth/keccak.hpp"

using namespace eth;

TEST(Keccak, EmptyAndAbc) {
    EXPECT_EQ(toHex(keccak256(std::string_view(""))), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
    EXPECT_EQ(toHex(keccak256(std::string_view("abc"))), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
}
