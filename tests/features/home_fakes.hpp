#pragma once
// Stand-ins for the home controller's tests: a page (FakeView), a node answering helper-contract
// reads from handlers (FakeNode), a log capture, deterministic keys and key files.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../support/fake_node.hpp"
#include "app/chain_table.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/ui_thread.hpp"
#include "chain/cps.hpp"
#include "chain/erc.hpp"
#include "eth/keccak.hpp"
#include "eth/keys.hpp"
#include "eth/rlp.hpp"
#include "eth/transaction.hpp"
#include "features/home/home_batch.hpp"
#include "features/home/home_view.hpp"

namespace hometest {

using eth::Address;
using eth::BigInt;
using eth::abi::Value;
using eth::abi::Values;

inline Address addr(const char* text) { return eth::parseAddress(text).value(); }

// The key whose scalar is n (n >= 1).
inline eth::PrivateKey keyOf(unsigned long n) {
    eth::Bytes b = eth::toFixedBE(BigInt(n), 32).value();
    return eth::PrivateKey::fromBytes(b).value();
}
inline std::string hexKey(unsigned long n) { return eth::PrivateKeyHex(keyOf(n)); }
inline std::string addressOf(unsigned long n) { return keyOf(n).address().checksum(); }

// A page: rows with texts, check marks and highlights, and the other controls' texts.
struct FakeView : home::HomeView {
    struct Row {
        home::RowTexts texts;
        bool checked = false;
        bool highlighted = false;
        Address address;
    };
    std::vector<Row> rows;
    std::array<home::SortOrder, home::kColumnCount> sort{};
    std::map<int, std::string> captions;
    std::map<home::Input, std::string> inputs;
    std::map<home::Output, std::string> outputs;
    int router = 0;
    int mainToken = 0;
    bool bundleSell = true;
    std::string clipboard;
    std::optional<std::string> importPath;
    int depth = 0;
    int brackets = 0;

    FakeView() {
        for (int c = home::kColEth; c <= home::kColOps; ++c) sort[c] = home::SortOrder::Ascending;
        inputs[home::Input::SelectSolMin] = "0.1";
        inputs[home::Input::SelectSolMax] = "0.2";
        inputs[home::Input::SelectTokenMin] = "0.1";
        inputs[home::Input::SelectTokenMax] = "0.2";
        inputs[home::Input::BuyGasPrice] = "自动";
        inputs[home::Input::SellGasPrice] = "自动";
    }

    // The list is walked on the UI thread only, and never under the home data lock: every access
    // to the rows checks it (a fault that stalls the pool refresh on a long list).
    mutable size_t underLock = 0;
    void row() const {
        if (home::homeDataLock().heldByThisThread()) ++underLock;
    }

    int rowCount() const override { return row(), int(rows.size()); }
    Address rowAddress(int r) const override { return row(), rows[r].address; }
    void setChecked(int r, bool c) override { row(), rows[r].checked = c; }
    void setAllChecked(const std::vector<bool>& marks) override {
        row();
        for (size_t r = 0; r < rows.size() && r < marks.size(); ++r) rows[r].checked = marks[r];
    }
    bool isHighlighted(int r) const override { return row(), rows[r].highlighted; }
    void setCell(int r, int c, const std::string& t) override { row(), rows[r].texts[c] = t; }
    void appendRows(std::vector<home::ListRow> in) override {
        row();
        for (auto& r : in) rows.push_back(Row{r.texts, r.checked, false, r.address});
    }
    void removeRows(const std::vector<int>& gone) override {
        row();
        for (auto it = gone.rbegin(); it != gone.rend(); ++it) rows.erase(rows.begin() + *it);
    }
    void clearRows() override { row(), rows.clear(); }
    void reorderRows(const std::vector<home::ListRow>& in) override {
        row();
        std::vector<Row> out, rest;
        std::vector<bool> used(rows.size());
        for (auto& r : in) {
            for (size_t i = 0; i < rows.size(); ++i) {
                if (used[i] || rows[i].address != r.address) continue;
                used[i] = true;
                Row moved{r.texts, r.checked, rows[i].highlighted, r.address};
                moved.texts[home::kColAddress] = rows[i].texts[home::kColAddress];
                out.push_back(std::move(moved));
                break;
            }
        }
        for (size_t i = 0; i < rows.size(); ++i)
            if (!used[i]) out.push_back(rows[i]);
        rows = std::move(out);
        ++reorders;
    }
    int reorders = 0;
    void beginUpdate() override {
        ++depth;
        ++brackets;
    }
    void endUpdate() override { --depth; }
    home::SortOrder sortIndicator(int c) const override { return sort[c]; }
    void setSortIndicator(int c, home::SortOrder o) override { sort[c] = o; }
    void setColumnCaption(int c, const std::string& t) override { captions[c] = t; }
    std::string text(home::Input i) const override {
        auto it = inputs.find(i);
        return it == inputs.end() ? std::string() : it->second;
    }
    void setText(home::Output o, const std::string& t) override { outputs[o] = t; }
    int routerIndex() const override { return router; }
    int mainTokenIndex() const override { return mainToken; }
    void setBundleSellEnabled(bool e) override { bundleSell = e; }
    std::map<home::Button, std::vector<bool>> buttonStates;  // every change, in order
    void setButtonEnabled(home::Button b, bool e) override { buttonStates[b].push_back(e); }
    std::map<home::Side, int> modes{{home::Side::Buy, 0}, {home::Side::Sell, 0}};
    std::map<home::Side, bool> bundles{{home::Side::Buy, false}, {home::Side::Sell, false}};
    int tradeMode(home::Side s) const override { return modes.at(s); }
    bool bundleTicked(home::Side s) const override { return bundles.at(s); }
    void setClipboardText(const std::string& t) override { clipboard = t; }
    std::optional<std::string> chooseImportFile() override { return importPath; }

    std::vector<std::string> column(int c) const {
        std::vector<std::string> out;
        for (const Row& r : rows) out.push_back(r.texts[c]);
        return out;
    }
    std::vector<bool> checks() const {
        std::vector<bool> out;
        for (const Row& r : rows) out.push_back(r.checked);
        return out;
    }
    int rowOf(const std::string& address) const {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].texts[home::kColAddress] == address) return int(i);
        return -1;
    }
};

using chaintest::decodeSentTx;
using chaintest::FakeNode;
using chaintest::SentTx;

// Captures the process log while alive.
struct LogCapture : app::LogOutput {
    std::mutex mu;
    std::vector<std::string> lines;
    size_t write(std::string_view line) override {
        std::lock_guard lock(mu);
        std::string body(line.substr(line.size() >= 20 ? 20 : 0));  // without the date and time
        if (!body.empty() && body.back() == '\n') body.pop_back();
        lines.push_back(body);
        return line.size();
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mu);
        return lines;
    }
    bool has(const std::string& body) {
        for (const auto& l : all())
            if (l == body) return true;
        return false;
    }
    size_t count(const std::string& prefix) {
        size_t n = 0;
        for (const auto& l : all())
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    void clear() {
        std::lock_guard lock(mu);
        lines.clear();
    }
};

// A temporary directory removed with the object.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/dravolk-home-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    // Owner-only, as key files should be (others' read bits make an import warn).
    std::string write(const std::string& name, const std::string& content) const {
        std::string p = (path / name).string();
        std::ofstream(p, std::ios::binary) << content;
        std::filesystem::permissions(p, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return p;
    }
};

// Chain record of the tests: WETH, a V2 router, a V3 factory, the launchpad helper, two tokens.
inline const Address kCps = addr("0xd9145CCE52D386f254917e481eB44e9943F39138");
inline const Address kWeth = addr("0xbb4CdB9CBd36B01bD1cBaEBF2De08d9173bc095c");
inline const Address kUsdt = addr("0x55d398326f99059fF775485246999027B3197955");
inline const Address kToken = addr("0x5B38Da6a701c568545dCfcB03FcB875f56beddC4");
inline const Address kRouterV2 = addr("0x10ED43C718714eb63d5aA57B78B54704E256024E");
inline const Address kFactoryV3 = addr("0x0BFbCF9fa4f9C56B0F40a671Ad40E0805A091865");
inline const Address kHelper = addr("0xF251F83e40a78868FcfA3FA4599Dad6494E46034");
inline const Address kManager = addr("0x5c952063c7fc8610FFDB798152D69F0B9550762b");
inline const Address kReceiver = addr("0x78731D3Ca6b7E34aC0F824c42a7cC18A495cabaB");

inline app::ChainInfo testChain() {
    app::ChainInfo c;
    c.Name = "BSC";
    c.Cps = kCps;
    c.WETH = {"BNB", kWeth, 18, 0};
    c.Routers = {{"PancakeV2", kRouterV2, 31},
                 {"PancakeV3", kFactoryV3, 32},
                 {"FourMeme", kHelper, 42},
                 {"Other", kRouterV2, 7}};
    c.Tokens = {{"BNB", kWeth, 18, 0}, {"USDT", kUsdt, 18, 1}};
    return c;
}

// The UI thread of the controller tests: a UiThread::sync from any thread runs on the calling
// thread under the bridge's process-wide lock, so refresh runs and the tests' own UI-side calls
// never touch the fake page at the same time.
struct SerialUiThread : app::UiThread::Backend {
    SerialUiThread() { app::UiThread::setBackend(this); }
    ~SerialUiThread() override { app::UiThread::setBackend(nullptr); }
    bool onUiThread() const override { return false; }
    void runAndWait(const std::function<void()>& fn) override { fn(); }
};

// A controller whose tasks run at once on the caller's thread, on a context of its own.
struct Rig {
    SerialUiThread uiThread;
    std::shared_ptr<FakeNode> node = std::make_shared<FakeNode>(kCps);
    app::Session ctx;
    std::mutex ctxMu;
    FakeView view;
    std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
    app::ScriptedDialogs dialogs;
    std::unique_ptr<home::HomeBatch> home;

    Rig() {
        ctx.chain = testChain();
        ctx.fees = app::FeeSchedule{30, 0, 1000000000000000, 100, 0, 0, 20, 0, 500000000000000};
        ctx.feeReceiver = kReceiver;
        ctx.node = node;
        ctx.chainId = 56;
        ctx.mainKey = std::make_shared<const eth::PrivateKey>(keyOf(999));
        ctx.mainBalance = BigInt("5000000000000000000");
        app::logger().setOutput(log);
        app::setDialogService(&dialogs);
        home = std::make_unique<home::HomeBatch>(
            [this] {
                std::lock_guard lock(ctxMu);
                return ctx;
            },
            [](std::function<void()> task) { task(); });
        home->setView(&view);
    }
    ~Rig() {
        home.reset();
        app::setDialogService(nullptr);
        app::logger().setOutput(nullptr);
    }
    // The user's click on row r's check box.
    void check(int r, bool on = true) { home->accounts().setChecked(r, view.rows[r].address, on); }
    // Clicks that leave the rows checked as `marks` says (one entry per row from the top).
    void checkRows(const std::vector<bool>& marks) {
        for (size_t r = 0; r < marks.size(); ++r) check(int(r), marks[r]);
    }
    void setCtx(const std::function<void(app::Session&)>& change) {
        std::lock_guard lock(ctxMu);
        change(ctx);
    }
};

}  // namespace hometest
