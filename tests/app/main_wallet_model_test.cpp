// The main-wallet model: every set reaches each follower in order, a follower that stopped hears
// nothing, and a follower may stop while it is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_wallet_model.hpp"

TEST(MainWalletModel, SetTellsTheFollowersInOrderUntilTheyStop) {
    app::MainWalletModel model;
    EXPECT_EQ(model.address(), "");
    std::vector<std::string> heard;
    const int first = model.follow([&](const std::string& a) { heard.push_back("first " + a); });
    model.follow([&](const std::string& a) { heard.push_back("second " + a); });
    model.set("0xA");
    model.set("0xA");  // the same wallet read again is offered again
    EXPECT_EQ(heard, (std::vector<std::string>{"first 0xA", "second 0xA", "first 0xA", "second 0xA"}));
    EXPECT_EQ(model.address(), "0xA");

    heard.clear();
    model.unfollow(first);
    model.set("0xB");
    EXPECT_EQ(heard, std::vector<std::string>{"second 0xB"});
}

TEST(MainWalletModel, AFollowerMayStopWhileItIsTold) {
    app::MainWalletModel model;
    int told = 0;
    int handle = 0;
    handle = model.follow([&](const std::string&) {
        ++told;
        model.unfollow(handle);
        EXPECT_EQ(model.address(), "0xC");
    });
    model.set("0xC");
    model.set("0xD");
    EXPECT_EQ(told, 1);
}
