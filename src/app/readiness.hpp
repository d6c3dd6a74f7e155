#pragma once
// The readiness checks that network actions make before they start.
//   CheckConnection: the shared RPC client exists.
//   CheckInit: the client exists and the main wallet has been read (the ready flag).
// Both log their reason and return false otherwise; neither raises. The connection set-up sets
// the two facts below as it reaches them.

namespace app {

void setRpcClientPresent(bool present);
void setMainWalletReady(bool ready);
bool rpcClientPresent();
bool mainWalletReady();

bool CheckConnection();
bool CheckInit();

}  // namespace app
