#pragma once
// The connection to the current chain, the proxy switch and the main wallet.
//
// Connection state (process-wide): the shared RPC client and the node on it (every read of the
// connection goes through the node), the chain ID used for signing, the helper contract's binding on that client, the main wallet's key and the web client. InitConfig
// builds it from the settings page; a failed step leaves the items of the steps before it
// replaced and the others as they were. Readers take a snapshot; a task that took the previous
// client finishes its work with it.
//
// Main wallet (process-wide): its key (in the connection state), the native balance of the last
// successful read and the ready flag, which the first successful read sets and nothing clears.
//
// Key texts are never logged and never part of an error text.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/chain_table.hpp"
#include "chain/cps.hpp"
#include "chain/node.hpp"
#include "eth/bigint.hpp"
#include "eth/keys.hpp"
#include "eth/result.hpp"
#include "eth/secret_text.hpp"
#include "net/http_client.hpp"
#include "net/rpc_client.hpp"

namespace app {

// The settings page as the connection set-up sees it. Every method is called on the UI thread.
class SettingsView {
public:
    struct ConnectionInputs {
        bool useProxy = false;
        std::string proxyPort;
        std::string rpcText;
    };

    virtual ~SettingsView() = default;
    // Settings_UseProxy, Settings_ProxyPort, Settings_RpcAddress.
    virtual ConnectionInputs connectionInputs() = 0;
    // The text of Settings_PrivateKey.
    virtual eth::SecretText mainKeyText() = 0;
    // Settings_WalletAddress.
    virtual void showMainWalletAddress(const std::string& address) = 0;
    // Settings_WalletAmount, and the main wallet set in the main-wallet model (main_wallet_model.hpp).
    virtual void showMainWalletBalance(const std::string& amount, const std::string& address) = 0;
};

struct Connection {
    std::shared_ptr<const net::RpcClient> rpc;
    std::shared_ptr<chain::Node> node;  // on rpc; null with it
    uint64_t chainId = 0;
    std::shared_ptr<const chain::Cps> cps;
    std::shared_ptr<const eth::PrivateKey> mainKey;
    std::shared_ptr<const net::HttpClient> web;
};

// A copy of the current state (shared pointers: cheap, and safe to keep across a replacement).
Connection connection();
// The main wallet's balance from the last successful read (wei), and the ready flag.
eth::BigInt mainWalletBalance();
bool mainWalletIsReady();

// Sets "http_proxy", "HTTPS_PROXY" and "https_proxy" to "http://127.0.0.1:<port>" (the port text
// as typed; "HTTP_PROXY" untouched), or removes all four when disabled. Every request made after
// the call honours it.
void SetHttpProxy(bool enabled, const std::string& port);

// An RPC client for an endpoint text: an http:// or https:// URL with a host. Nothing is sent.
[[nodiscard]] eth::Result<std::shared_ptr<const net::RpcClient>> openRpcClient(const std::string& url);

// The key of a settings-page text: one leading "0x" (lower-case x) removed, then 64 hex digits.
[[nodiscard]] eth::Result<eth::PrivateKey> parseMainKey(const eth::SecretText& text);

// Builds the connection state from the settings page (background task; controls read through the
// UI thread) and ends with UpdateMainSol. Logs its progress and each failure.
void InitConfig(SettingsView& view);
// Reads the main wallet's native balance and shows it (background task).
void UpdateMainSol(SettingsView& view);
// Makes key the main wallet's key at once, before its balance is known.
void setMainWalletKey(const eth::PrivateKey& key);
// What runs when setMainWalletKey replaces the main key by one of another wallet, with the key it
// replaced (still known then): on the caller's thread, no lock held. Empty: nothing runs.
using MainKeyChange = std::function<void(std::shared_ptr<const eth::PrivateKey> previous)>;
void setMainKeyChangeHandler(MainKeyChange handler);

// Whether a node serving nodeChainId may sign for the chosen chain: when the chain stands for an ID
// (its record's chain_id, else the known ID of its name) the two must agree. The refusal is a
// Chinese text of kind WrongChain.
[[nodiscard]] eth::Result<void> checkNodeChain(uint64_t nodeChainId, const ChainInfo& chain);
// The same before a batch signs with chainId for chain; a refusal is logged.
[[nodiscard]] bool signsForChosenChain(uint64_t chainId, const ChainInfo& chain);

// Forgets the connection, the main wallet and the ready flag. For tests only: the program never
// goes back.
void resetConnectionForTests();

}  // namespace app
