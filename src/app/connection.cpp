/*
 * Builds the process-wide connection step by step and keeps the main wallet's key and balance
 * beside it. InitConfig goes from proxy to RPC client, chain check, helper binding and key, then
 * hands over to UpdateMainSol; RefreshMainSol repeats the balance read later. One mutex guards the
 * shared state, but network reads, UI calls and the key-change handler run outside it, on copied
 * snapshots. A result that took time to fetch may therefore belong to a key or node that has since
 * been replaced.
 */
#include "app/connection.hpp"

#include <mutex>
#include <utility>

#include "app/chain_table.hpp"
#include "app/endpoint_probe.hpp"
#include "app/journal.hpp"
#include "app/logger.hpp"
#include "app/main_wallet.hpp"
#include "app/readiness.hpp"
#include "app/ui_thread.hpp"
#include "chain/endpoint.hpp"
#include "eth/amounts.hpp"
#include "eth/text.hpp"

namespace app {

using eth::fail;
using eth::Result;

namespace {

// Guards state(), balance() and keyChange(), whose references must not be used without it.
// mainSolFollower() is outside it and relies on the UI thread alone.
std::mutex stateMu;
Connection& state() {
    static auto* s = new Connection;
    return *s;
}
eth::BigInt& balance() {
    static auto* b = new eth::BigInt(0);
    return *b;
}
MainKeyChange& keyChange() {
    static auto* h = new MainKeyChange;
    return *h;
}
// Touched on the UI thread only.
std::function<void(const std::string&)>& mainSolFollower() {
    static auto* f = new std::function<void(const std::string&)>;
    return *f;
}

// Scheme http or https, a host, an optional numeric port; no blanks or control characters.
Result<void> checkEndpoint(std::string_view url) {
    // Read as unsigned char so that UTF-8 bytes from 0x80 up are not negative, which would make
    // them count as control characters where char is signed.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return fail("the endpoint contains blanks or control characters");
    std::string_view rest;
    if (eth::startsWithIgnoringAsciiCase(url, "https://")) rest = url.substr(8);
    else if (eth::startsWithIgnoringAsciiCase(url, "http://")) rest = url.substr(7);
    else return fail("the endpoint is not an http:// or https:// URL");
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Drops user information before the port is looked for: "user:pw@host:8545" becomes
    // "host:8545". Otherwise the first colon would make "user" the host.
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    // An IPv6 address has colons of its own, so its host ends at the bracket: "[::1]:8545" gives
    // host "[::1]" and port "8545".
    if (!authority.empty() && authority.front() == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return fail("the endpoint's host is malformed");
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return fail("the endpoint's host is malformed");
            port = after.substr(1);
        }
    } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || host == "[]") return fail("the endpoint has no host");
    // The authority is longer than the host only when a colon follows the host. This tells
    // "host:", refused for its empty port, from "host", which needs none.
    if (authority.size() > host.size()) {
        // Five digits keep the value at 99999 or less, so the sum below cannot overflow; 65536 is
        // then refused by the range test.
        if (port.empty() || port.size() > 5) return fail("the endpoint's port is not a number");
        unsigned value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return fail("the endpoint's port is not a number");
            value = value * 10 + unsigned(c - '0');
        }
        if (value == 0 || value > 65535) return fail("the endpoint's port is out of range");
    }
    return {};
}

}  // namespace

Connection connection() {
    // Copied under the lock, so the fields of one snapshot belong to the same moment.
    std::lock_guard lock(stateMu);
    return state();
}

eth::BigInt mainWalletBalance() {
    std::lock_guard lock(stateMu);
    return balance();
}

bool mainWalletIsReady() { return mainWalletReady(); }

void SetHttpProxy(bool enabled, const std::string& port) {
    // Requests read the proxy variables afresh each time, so nothing is cached to forget.
    if (enabled) {
        const std::string url = "http://127.0.0.1:" + port;
        for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy"}) net::setProxyVariable(name, url);
    } else {
        // Also removes "HTTP_PROXY", which enabling never sets, so a value inherited from the
        // environment goes as well.
        for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy"})
            net::unsetProxyVariable(name);
    }
}

Result<std::shared_ptr<const net::RpcClient>> openRpcClient(const std::string& url) {
    // Only the text is checked; an unreachable node shows up at the first request, which in
    // InitConfig is the chain ID query.
    if (auto ok = checkEndpoint(url); !ok) return tl::unexpected(ok.error());
    return std::make_shared<const net::RpcClient>(url);
}

Result<eth::PrivateKey> parseMainKey(const eth::SecretText& text) { return eth::readPrivateKey(text.view()); }

void setMainWalletKey(const eth::PrivateKey& key) {
    auto shared = std::make_shared<const eth::PrivateKey>(key);
    std::shared_ptr<const eth::PrivateKey> previous;
    MainKeyChange handler;
    {
        std::lock_guard lock(stateMu);
        // The pointer is new on each call, even for the same key; RefreshMainSol relies on this to
        // notice that the key was set again during its read.
        previous = std::exchange(state().mainKey, std::move(shared));
        handler = keyChange();
    }
    // Called after the lock is released, so the handler may call connection() without deadlocking
    // on the non-recursive mutex. The first key of a run has no previous one, and setting the same
    // wallet again leaves the address equal; neither triggers it.
    if (handler && previous && previous->address() != key.address()) handler(std::move(previous));
}

void setMainKeyChangeHandler(MainKeyChange handler) {
    std::lock_guard lock(stateMu);
    keyChange() = std::move(handler);
}

void InitConfig(SettingsView& view) {
    SettingsView::ConnectionInputs in;
    UiThread::sync([&] { in = view.connectionInputs(); });
    // Returns before the proxy or any state changes, so an earlier connection stays usable.
    if (in.rpcText.empty()) {
        logPrint("初始化失败，未设置rpc地址");
        return;
    }
    logPrint("初始化rpc");
    // Must come before the chain ID query, the first request below, so that it already goes
    // through the chosen proxy.
    SetHttpProxy(in.useProxy, in.proxyPort);
    {
        auto web = std::make_shared<const net::HttpClient>();
        std::lock_guard lock(stateMu);
        state().web = std::move(web);
    }

    auto client = openRpcClient(in.rpcText);
    if (!client) {
        logPrint("初始化节点失败:", client.error());
        return;
    }
    auto chainId = (*client)->chainId();
    if (!chainId) {
        // The reason names the node's origin at most, never the path that may carry an API key.
        logPrint("查询链ID失败:", chainId.error());
        return;
    }
    // Checked before anything of the new client is stored: after a mismatch the earlier client,
    // node and chain ID stay current.
    if (auto same = checkNodeChain(*chainId, currentChain()); !same) {
        // Nothing is signed for a chain the user did not choose.
        logPrint("初始化节点失败:", same.error());
        return;
    }
    {
        // Replaced under one lock, so no snapshot pairs the new node with the old chain ID, which
        // is used for signing.
        std::lock_guard lock(stateMu);
        state().rpc = *client;
        state().node = std::make_shared<chain::RpcNode>(*client);
        state().chainId = *chainId;
    }
    chain::publishEndpoint(*client, *chainId);
    setRpcClientPresent(true);
    // Transactions the journal left open (the program ended before their outcome) settle from
    // their receipts, on a task of their own: the set-up does not wait for them.
    if (auto j = journal()) settleJournalInBackground(j, connection().node, *chainId);

    // From here a failure no longer undoes the new node; the earlier binding and main key simply
    // stay in place.
    auto cps = chain::NewCps(currentChain().Cps);
    if (!cps) {
        logPrint("初始化节点失败:", cps.error());
        return;
    }
    {
        auto binding = std::make_shared<const chain::Cps>(std::move(*cps));
        std::lock_guard lock(stateMu);
        state().cps = std::move(binding);
    }

    // The lambda limits the key text to its own scope, so it is dropped as soon as it has been
    // parsed.
    auto key = [&] {
        eth::SecretText keyText;
        UiThread::sync([&] { keyText = view.mainKeyText(); });
        return parseMainKey(keyText);
    }();
    // An unreadable key ends the set-up with the previous main key still in place and no balance
    // query.
    if (!key) {
        logPrint("读取私钥失败:", key.error());
        return;
    }
    const std::string address = eth::PublicKeyHex(*key);
    UiThread::sync([&] { view.showMainWalletAddress(address); });
    setMainWalletKey(*key);
    UpdateMainSol(view);
}

void UpdateMainSol(SettingsView& view) {
    logPrint("开始查询账号余额");
    // One snapshot serves the whole read, so the address asked about and the node asked cannot
    // change halfway.
    const Connection c = connection();
    if (!c.node || !c.mainKey) {
        logPrint("查询主账号余额失败2：", !c.node ? "未连接节点" : "未设置主钱包");
        return;
    }
    const eth::Address address = c.mainKey->address();
    auto wei = c.node->balance(address);
    // A failed read leaves the last balance and the ready flag untouched.
    if (!wei) {
        logPrint("查询主账号余额失败2：", wei.error());
        return;
    }
    {
        std::lock_guard lock(stateMu);
        balance() = *wei;
    }
    // Raised only after the balance is stored, so whoever sees the flag set by this read also
    // finds its balance.
    setMainWalletReady(true);
    const std::string amount = eth::L2S(*wei, currentChain().WETH.Decimals);
    const std::string checksum = address.checksum();
    UiThread::sync([&] { view.showMainWalletBalance(amount, checksum); });
    logPrint("主账号余额查询成功");
}

// The quiet counterpart of UpdateMainSol: it logs no failure of its own, leaves the ready flag
// alone and shows the amount through the follower instead of a view. Open journal entries are
// settled even when no main key is set.
void RefreshMainSol() {
    const Connection c = connection();
    if (c.node)
        if (auto j = journal()) settleJournalInBackground(j, c.node, c.chainId);
    if (!c.node || !c.mainKey) return;
    auto wei = c.node->balance(c.mainKey->address());
    if (!wei) return;
    {
        // The comparison and the store share one lock; released in between, a key change could
        // slip in and the old wallet's balance would be stored for the new one.
        std::lock_guard lock(stateMu);
        // 读取 or 保存 made another key or node current meanwhile: their own read shows theirs.
        if (state().mainKey != c.mainKey || state().node != c.node) return;
        balance() = *wei;
    }
    const std::string amount = eth::L2S(*wei, currentChain().WETH.Decimals);
    // Shown without waiting: a batch that ends with this read never waits for the window.
    UiThread::post([amount] {
        if (mainSolFollower()) mainSolFollower()(amount);
    });
}

// Takes no lock, so it must be called on the UI thread, where the posted lambda reads the
// follower. An empty function turns the display off.
void followMainSol(std::function<void(const std::string& amount)> follower) { mainSolFollower() = std::move(follower); }

Result<void> checkNodeChain(uint64_t nodeChainId, const ChainInfo& chain) {
    const std::optional<uint64_t> expected = knownChainId(chain);
    // A chain without a known ID accepts any node. With an expected 56, a node reporting 56 passes
    // and one reporting 1 is refused.
    if (!expected || *expected == nodeChainId) return {};
    return fail("节点的链ID是" + std::to_string(nodeChainId) + "，与所选链" + chain.Name + "的链ID" +
                    std::to_string(*expected) + "不符，请更换RPC地址",
                eth::ErrorKind::WrongChain);
}

bool signsForChosenChain(uint64_t chainId, const ChainInfo& chain) {
    auto same = checkNodeChain(chainId, chain);
    if (!same) logPrint("链ID不符，已停止:", same.error());
    return bool(same);
}

// The key-change handler, the balance follower and the proxy variables are not reset, so a test
// that sets them has to undo that itself.
void resetConnectionForTests() {
    {
        std::lock_guard lock(stateMu);
        state() = Connection{};
        balance() = 0;
    }
    chain::resetEndpointsForTests();
    setRpcClientPresent(false);
    setMainWalletReady(false);
}

}  // namespace app
