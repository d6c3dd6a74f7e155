#pragma once
// The main wallet as the settings page last showed it: its checksummed address. The settings page
// sets it each time it reads the main wallet's balance (读取 or the connection's set-up); the pages
// that offer the main wallet (the collection's target, 归集到) follow it. No page writes another
// page's controls: each follower fills its own.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace app {

class MainWalletModel {
public:
    using Follower = std::function<void(const std::string& address)>;

    // Keeps the address and tells every follower, in the order they began to follow, on the
    // calling thread (the UI thread). Each set tells them, the same address again too: the
    // settings page reading the main wallet offers it again.
    void set(const std::string& address);
    // The last address set; empty before the first.
    std::string address() const;

    // Adds a follower; the handle stops it. Follow and unfollow on the UI thread.
    int follow(Follower follower);
    void unfollow(int handle);

private:
    mutable std::mutex mu_;
    std::string address_;
    int next_ = 0;
    std::vector<std::pair<int, Follower>> followers_;
};

// The process's main wallet.
MainWalletModel& mainWalletModel();

}  // namespace app
