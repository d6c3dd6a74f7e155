#pragma once
// The main wallet's balance after work that may have moved its coins: a trade (the main wallet can
// be one of the home list's wallets), an approval, an airdrop it paid, a collection into it, a
// launch it signed. The work calls RefreshMainSol when its batch ends; the settings page follows.
// (The balance itself and its first reads live with the connection: connection.hpp.)
#include <functional>
#include <string>

namespace app {

// Reads the main wallet's native balance again in the calling background task, keeps it as the
// last one read and passes its text (written as UpdateMainSol writes it) to the follower on the UI
// thread. Quiet: nothing is logged. Without a connection or a main key it does nothing; a failed
// read, or one that a new key or a new connection overtook, leaves everything as it was.
void RefreshMainSol();

// The follower of the refreshed balance: the settings page. Set and cleared on the UI thread;
// nullptr clears it.
void followMainSol(std::function<void(const std::string& amount)> follower);

}  // namespace app
