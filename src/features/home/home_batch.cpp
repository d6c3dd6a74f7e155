#include "features/home/home_batch.hpp"

#include <algorithm>
#include <type_traits>
#include <condition_variable>
#include <thread>
#include <unordered_map>

#include "app/background.hpp"
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/ui_thread.hpp"
#include "chain/pancake.hpp"
#include "eth/amounts.hpp"
#include "features/home/key_file.hpp"

namespace home {

using eth::Address;
using eth::BigInt;
using eth::Decimal;

std::mutex& homeDataLock() {
    static auto* mu = new std::mutex;  // outlives every task still running at exit
    return *mu;
}

namespace {

using HomeLock = std::lock_guard<std::mutex>;

const char* const kTick = "✔";
const char* const kCross = "✘";

const char* mark(bool on) { return on ? kTick : kCross; }

// An update bracket of the list, ended whatever happens.
class UpdateBracket {
public:
    explicit UpdateBracket(HomeView& v) : v_(v) { v_.beginUpdate(); }
    ~UpdateBracket() { v_.endUpdate(); }

private:
    HomeView& v_;
};

// A row's address text back to an address.
std::optional<Address> rowKey(const std::string& text) {
    auto a = eth::parseAddress(text);
    if (!a) return std::nullopt;
    return *a;
}

}  // namespace

HomeBatch& HomeBatch::shared() {
    static auto* controller = new HomeBatch;  // lives for the whole run, also past the window
    return *controller;
}

HomeBatch::HomeBatch(ContextProvider context, TaskRunner tasks)
    : context_(std::move(context)), tasks_(std::move(tasks)) {}

HomeBatch::~HomeBatch() { scheduler_.removeAll(); }

void HomeBatch::setView(HomeView* view) { view_ = view; }

void HomeBatch::setContextProvider(ContextProvider context) { context_ = std::move(context); }

void HomeBatch::setRefreshPeriod(std::chrono::milliseconds period) { refreshPeriod_ = period; }

HomeContext HomeBatch::context() const { return context_ ? context_() : HomeContext{}; }

void HomeBatch::runTask(std::function<void()> task) {
    if (tasks_) tasks_(std::move(task));
    else app::runInBackground(std::move(task));
}

std::shared_ptr<const chain::Cps> HomeBatch::binding(const HomeContext& ctx) {
    if (ctx.cps) return ctx.cps;
    auto cps = chain::NewCps(ctx.chain.Cps);
    if (!cps) return nullptr;
    return std::make_shared<const chain::Cps>(std::move(*cps));
}

// =============================================================================================
// Account list

void HomeBatch::ImportFile() {
    if (!view_) return;
    std::optional<std::string> path = view_->chooseImportFile();
    if (!path) return;
    runTask([this, p = *path] {
        app::logPrint("读取文件", p);
        ReadFile(p);
    });
}

void HomeBatch::addImportedKeys(std::vector<ImportedKey>& keys) {
    if (keys.empty()) return;
    app::UiThread::sync([&] {
        std::vector<ListRow> rows;
        rows.reserve(keys.size());
        {
            HomeLock lock(homeDataLock());
            for (ImportedKey& k : keys) {
                auto [it, added] = accounts_.try_emplace(k.address, k.key, k.address);
                if (!added) continue;
                ListRow row;
                row.texts[kColSerial] = std::to_string(accounts_.size());
                row.texts[kColBuyApprove] = "-";
                row.texts[kColSellApprove] = "-";
                row.texts[kColAddress] = std::move(k.text);
                row.texts[kColEth] = "-";
                row.texts[kColBase] = "-";
                rows.push_back(std::move(row));
            }
        }
        if (view_ && !rows.empty()) view_->appendRows(std::move(rows));
    });
    keys.clear();
}

void HomeBatch::ReadFile(const std::string& path) {
    ReadLinesResult read = ReadLines(path);
    if (read.error) {
        app::logPrint("文件读取错误", *read.error);
        return;
    }
    app::logPrint("文件读取成功");

    // Keys are derived on a few threads in blocks; the blocks are taken in file order, so rows
    // and log lines come out as if the lines were read one by one.
    const std::vector<std::string>& lines = read.lines;
    constexpr size_t kBlock = 512;
    const size_t blocks = (lines.size() + kBlock - 1) / kBlock;
    struct Parsed {
        std::optional<eth::PrivateKey> key;
        Address address;
        std::string text;  // the address's checksummed form, or the parse error
    };
    std::vector<std::vector<Parsed>> done(blocks);
    std::vector<char> ready(blocks, 0);
    std::mutex mu;
    std::condition_variable blockReady;
    std::atomic<size_t> nextBlock{0};
    std::atomic<bool> stop{false};
    auto derive = [&] {
        for (size_t b; !stop.load() && (b = nextBlock.fetch_add(1)) < blocks;) {
            std::vector<Parsed> out;
            size_t end = std::min(lines.size(), (b + 1) * kBlock);
            out.reserve(end - b * kBlock);
            for (size_t i = b * kBlock; i < end; ++i) {
                Parsed p;
                auto key = parseKeyLine(lines[i]);
                if (key) {
                    p.address = key->address();
                    p.text = p.address.checksum();
                    p.key.emplace(std::move(*key));
                } else {
                    p.text = key.error().message;
                }
                out.push_back(std::move(p));
            }
            std::lock_guard lock(mu);
            done[b] = std::move(out);
            ready[b] = 1;
            blockReady.notify_all();
        }
    };
    unsigned helpers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    if (blocks < 2) helpers = 0;
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < helpers; ++i) threads.emplace_back(derive);
    struct Joiner {
        std::vector<std::thread>& t;
        std::atomic<bool>& stop;
        ~Joiner() {
            stop.store(true);
            for (auto& x : t) x.join();
        }
    } joiner{threads, stop};
    if (helpers == 0) derive();

    {
        // The map grows once here rather than rehashing under the UI thread's inserts.
        HomeLock lock(homeDataLock());
        accounts_.reserve(accounts_.size() + lines.size());
    }
    std::vector<ImportedKey> pending;
    pending.reserve(kImportBatchRows);
    for (size_t b = 0; b < blocks; ++b) {
        std::vector<Parsed> block;
        {
            std::unique_lock lock(mu);
            blockReady.wait(lock, [&] { return ready[b] != 0; });
            block = std::move(done[b]);
        }
        for (Parsed& p : block) {
            if (!p.key) {
                addImportedKeys(pending);  // the rows above the bad line come first
                app::logPrint("账号解析错误", eth::Error{p.text});
                continue;
            }
            pending.push_back(ImportedKey{std::move(*p.key), p.address, std::move(p.text)});
            if (pending.size() >= kImportBatchRows) addImportedKeys(pending);
        }
    }
    addImportedKeys(pending);
    app::logPrint("账号数量", static_cast<uint64_t>(accountCount()));
}

void HomeBatch::CheckAll() {
    if (!view_) return;
    UpdateBracket bracket(*view_);
    int rows = view_->rowCount();
    bool anyUnchecked = false;
    for (int r = 0; r < rows && !anyUnchecked; ++r) anyUnchecked = !view_->isChecked(r);
    for (int r = 0; r < rows; ++r) view_->setChecked(r, anyUnchecked);
}

RowTexts HomeBatch::rowTexts(const Account& a, const PoolState& p, const app::ChainToken& weth, int serial,
                             const std::string& addressText) const {
    RowTexts t;
    t[kColSerial] = std::to_string(serial);
    t[kColBuyApprove] = mark(a.BaseTokenApprove);
    t[kColSellApprove] = mark(a.TokenApprove);
    t[kColAddress] = addressText;
    t[kColEth] = AmountFix(a.EthBalance, weth.Decimals, 4);
    t[kColBase] = AmountFix(a.BaseTokenBalance, p.baseToken.Decimals, 4);
    t[kColToken] = AmountFix(a.TokenBalance, p.token.Decimals, 4);
    t[kColPercent] = tokenPercent(a.TokenBalance, p.token.TokenInited, p.token.Supply, 4);
    t[kColWorth] = tokenWorthText(a.TokenBalance, 0, p.baseToken.Decimals, p.token.TokenBalance,
                                  p.baseToken.TokenBalance);
    t[kColOps] = std::to_string(a.Ops);
    return t;
}

template <typename Key>
void HomeBatch::orderBy(int column, Key key) {
    if (!view_) return;
    UpdateBracket bracket(*view_);
    // Check marks by address, and the address texts as shown.
    std::unordered_map<Address, std::pair<std::string, bool>, AddressHash> marks;
    int rows = view_->rowCount();
    marks.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        std::string text = view_->rowAddress(r);
        if (auto a = rowKey(text)) marks[*a] = {std::move(text), view_->isChecked(r)};
    }
    view_->clearRows();

    SortOrder order = view_->sortIndicator(column);
    bool descending = order == SortOrder::Ascending;
    if (order == SortOrder::Ascending) view_->setSortIndicator(column, SortOrder::Descending);
    else if (order == SortOrder::Descending) view_->setSortIndicator(column, SortOrder::Ascending);

    app::ChainToken weth = context().chain.WETH;
    std::vector<ListRow> out;
    {
        HomeLock lock(homeDataLock());
        std::vector<const Account*> records;
        records.reserve(accounts_.size());
        for (const auto& [address, a] : accounts_) records.push_back(&a);
        if (descending)
            std::sort(records.begin(), records.end(),
                      [&](const Account* x, const Account* y) { return key(*y) < key(*x); });
        else
            std::sort(records.begin(), records.end(),
                      [&](const Account* x, const Account* y) { return key(*x) < key(*y); });
            out.reserve(records.size());
        int serial = 0;
        // Most wallets of a long list hold nothing: their balance texts are made once.
        const Account* empty = nullptr;
        RowTexts emptyTexts;
        for (const Account* a : records) {
            ListRow row;
            auto m = marks.find(a->Address);
            std::string text = m != marks.end() ? m->second.first : a->Address.checksum();
            bool nothing = sgn(a->EthBalance) == 0 && sgn(a->BaseTokenBalance) == 0 && sgn(a->TokenBalance) == 0 &&
                           !a->BaseTokenApprove && !a->TokenApprove && a->Ops == 0;
            if (nothing) {
                if (!empty) {
                    empty = a;
                    emptyTexts = rowTexts(*a, pool_, weth, 0, "");
                }
                row.texts = emptyTexts;
                row.texts[kColSerial] = std::to_string(++serial);
                row.texts[kColAddress] = std::move(text);
            } else {
                row.texts = rowTexts(*a, pool_, weth, ++serial, text);
            }
            row.checked = m != marks.end() && m->second.second;
            out.push_back(std::move(row));
        }
    }
    view_->appendRows(std::move(out));
}

void HomeBatch::OrderBySolAmount(int column) {
    orderBy(column, [](const Account& a) -> const BigInt& { return a.EthBalance; });
}

void HomeBatch::OrderByBaseTokenAmount(int column) {
    orderBy(column, [](const Account& a) -> const BigInt& { return a.BaseTokenBalance; });
}

void HomeBatch::OrderByTokenAmount(int column) {
    orderBy(column, [](const Account& a) -> const BigInt& { return a.TokenBalance; });
}

void HomeBatch::OrderByOpts(int column) {
    orderBy(column, [](const Account& a) { return a.Ops; });
}

void HomeBatch::NotSelect() {
    if (!view_) return;
    HomeLock lock(homeDataLock());
    int rows = view_->rowCount();
    for (int r = 0; r < rows; ++r) view_->setChecked(r, !view_->isChecked(r));
}

void HomeBatch::SelectAccount(int code) {
    if (!view_ || view_->rowCount() == 0) return;
    switch (code) {
        case kHaveToken: app::logPrint("选择有TOKEN的账号"); break;
        case kHaveNoToken: app::logPrint("选择持无TOKEN的账号"); break;
        case kHaveBase: app::logPrint("选择持有主币的账号"); break;
        case kHaveNoBase: app::logPrint("选择没有主币的账号"); break;
        case kBaseRange: app::logPrint("选择指定主币范围"); break;
        case kWorthRange: app::logPrint("选择指定token价值范围"); break;
        default: break;
    }

    // The range boxes are read before the lock is taken: a message box must not wait under it.
    Decimal min, max;
    if (code == kBaseRange || code == kWorthRange) {
        bool base = code == kBaseRange;
        auto lo = parseDecimalText(view_->text(base ? Input::SelectSolMin : Input::SelectTokenMin));
        if (!lo) {
            app::ShowMessage(base ? "最小主币范围设置错误" : "最小Token价值设置错误");
            return;
        }
        auto hi = parseDecimalText(view_->text(base ? Input::SelectSolMax : Input::SelectTokenMax));
        if (!hi || *hi < *lo) {
            app::ShowMessage(base ? "最大主币范围设置错误" : "最大Token价值设置错误");
            return;
        }
        min = *lo;
        max = *hi;
    }
    std::optional<Address> mainWallet;
    if (code == kSelectMain) {
        HomeContext ctx = context();
        if (ctx.mainKey) mainWallet = ctx.mainKey->address();
    }

    HomeLock lock(homeDataLock());
    const int rows = view_->rowCount();
    auto record = [&](int r) -> const Account* {
        auto a = rowKey(view_->rowAddress(r));
        if (!a) return nullptr;
        auto it = accounts_.find(*a);
        return it == accounts_.end() ? nullptr : &it->second;
    };

    if (code == kCopyAccount) {
        for (int r = 0; r < rows; ++r) {
            if (!view_->isHighlighted(r)) continue;
            if (const Account* a = record(r)) {
                view_->setClipboardText(a->Address.checksum());
                return;
            }
        }
        return;
    }
    if (code == kSelectCurrent) {
        for (int r = 0; r < rows; ++r)
            if (view_->isHighlighted(r)) view_->setChecked(r, true);
        return;
    }
    if (code == kSelectMain) {
        for (int r = 0; r < rows; ++r) {
            auto a = rowKey(view_->rowAddress(r));
            view_->setChecked(r, a && mainWallet && *a == *mainWallet);
        }
        return;
    }

    const PoolState& p = pool_;
    BigInt baseMin, baseMax;
    if (code == kBaseRange) {
        baseMin = min.shift(p.baseToken.Decimals).truncate();
        baseMax = max.shift(p.baseToken.Decimals).truncate();
    }
    std::function<bool(const Account&)> test;
    switch (code) {
        case kHaveToken: test = [](const Account& a) { return sgn(a.TokenBalance) > 0; }; break;
        case kHaveNoToken: test = [](const Account& a) { return sgn(a.TokenBalance) == 0; }; break;
        case kHaveBase: test = [](const Account& a) { return sgn(a.BaseTokenBalance) > 0; }; break;
        case kHaveNoBase: test = [](const Account& a) { return sgn(a.BaseTokenBalance) == 0; }; break;
        case kBuyUnapproved: test = [](const Account& a) { return !a.BaseTokenApprove; }; break;
        case kSellUnapproved: test = [](const Account& a) { return !a.TokenApprove; }; break;
        case kBaseRange:
            test = [&](const Account& a) { return baseMin <= a.BaseTokenBalance && a.BaseTokenBalance <= baseMax; };
            break;
        case kWorthRange:
            test = [&](const Account& a) {
                Decimal worth = tokenWorth(a.TokenBalance, 0, p.baseToken.Decimals, p.token.TokenBalance,
                                           p.baseToken.TokenBalance);
                return min <= worth && worth <= max;
            };
            break;
        default: return;
    }
    for (int r = 0; r < rows; ++r)
        if (const Account* a = record(r)) view_->setChecked(r, test(*a));
}

void HomeBatch::DeleteSelect() {
    if (!view_) return;
    std::vector<int> gone;
    {
        HomeLock lock(homeDataLock());
        int rows = view_->rowCount();
        for (int r = 0; r < rows; ++r) {
            if (!view_->isChecked(r)) continue;
            view_->setChecked(r, false);
            if (auto a = rowKey(view_->rowAddress(r))) accounts_.erase(*a);
            gone.push_back(r);
        }
    }
    if (!gone.empty()) view_->removeRows(gone);
}

void HomeBatch::CleanList() {
    app::logPrint("清除列表账号");
    if (view_) view_->clearRows();
    HomeLock lock(homeDataLock());
    accounts_.clear();
}

std::vector<Address> HomeBatch::checkedAddresses() const {
    std::vector<Address> out;
    if (!view_) return out;
    int rows = view_->rowCount();
    for (int r = 0; r < rows; ++r)
        if (view_->isChecked(r))
            if (auto a = rowKey(view_->rowAddress(r))) out.push_back(*a);
    return out;
}

std::vector<std::string> HomeBatch::checkedRowTexts() {
    std::vector<std::string> out;
    app::UiThread::sync([&] {
        if (!view_) return;
        int rows = view_->rowCount();
        for (int r = 0; r < rows; ++r)
            if (view_->isChecked(r)) out.push_back(view_->rowAddress(r));
    });
    return out;
}

size_t HomeBatch::accountCount() const {
    HomeLock lock(homeDataLock());
    return accounts_.size();
}

std::optional<Account> HomeBatch::account(const Address& address) const {
    HomeLock lock(homeDataLock());
    auto it = accounts_.find(address);
    if (it == accounts_.end()) return std::nullopt;
    return it->second;
}

PoolState HomeBatch::pool() const {
    HomeLock lock(homeDataLock());
    return pool_;
}

Decimal HomeBatch::currentPrice() const {
    HomeLock lock(homeDataLock());
    return pool_.currentPrice;
}

GasState HomeBatch::gas() const {
    std::lock_guard lock(gasMu_);
    return gas_;
}

void HomeBatch::stopPoolRefresh(bool wait) {
    clearPoolJobs();
    if (wait && !app::UiThread::isUiThread()) scheduler_.waitForRuns();
}

void HomeBatch::resetForTests() {
    stopPoolRefresh(true);
    {
        HomeLock lock(homeDataLock());
        accounts_.clear();
        pool_ = PoolState{};
    }
    std::lock_guard lock(gasMu_);
    gas_ = GasState{};
}

// =============================================================================================
// Balances

std::string HomeBatch::TokenPercent(const BigInt& amount, int places) const {
    return tokenPercent(amount, pool_.token.TokenInited, pool_.token.Supply, places);
}

std::string HomeBatch::TokenWorth(const BigInt& amount, int exponent, int baseDecimals) const {
    return tokenWorthText(amount, exponent, baseDecimals, pool_.token.TokenBalance, pool_.baseToken.TokenBalance);
}

eth::Result<std::vector<BigInt>> HomeBatch::queryEthChunks(const HomeContext& ctx,
                                                          const std::vector<Address>& wallets) {
    auto cps = binding(ctx);
    if (!ctx.node || !cps) return eth::fail("no connection to a node");
    NodeTransport transport(*ctx.node);
    std::vector<BigInt> out;
    out.reserve(wallets.size());
    for (size_t i = 0; i < wallets.size(); i += kBalanceChunk) {
        std::vector<Address> part(wallets.begin() + i, wallets.begin() + std::min(wallets.size(), i + kBalanceChunk));
        auto r = cps->QueryETH(transport, part);
        if (!r) return tl::unexpected(r.error());
        if (r->size() != part.size())
            return eth::fail("queryETH: " + std::to_string(r->size()) + " balances for " +
                             std::to_string(part.size()) + " wallets");
        for (auto& b : *r) out.push_back(std::move(b));
    }
    return out;
}

eth::Result<std::vector<chain::CPSWalletAmount>> HomeBatch::queryAmountChunks(const HomeContext& ctx,
                                                                             const std::vector<Address>& wallets,
                                                                             const PoolState& p, bool isEth) {
    auto cps = binding(ctx);
    if (!ctx.node || !cps) return eth::fail("no connection to a node");
    NodeTransport transport(*ctx.node);
    std::vector<chain::CPSWalletAmount> out;
    out.reserve(wallets.size());
    for (size_t i = 0; i < wallets.size(); i += kBalanceChunk) {
        std::vector<Address> part(wallets.begin() + i, wallets.begin() + std::min(wallets.size(), i + kBalanceChunk));
        auto r = p.PoolType == app::kRouterFourMeme
                     ? cps->QueryETHAndToken0(transport, part, p.baseToken.Address, p.token.Address, p.fourManager,
                                              isEth)
                     : cps->QueryETHAndToken(transport, part, p.baseToken.Address, p.token.Address, isEth);
        if (!r) return tl::unexpected(r.error());
        if (r->size() != part.size())
            return eth::fail("queryETHAndToken: " + std::to_string(r->size()) + " rows for " +
                             std::to_string(part.size()) + " wallets");
        for (auto& a : *r) out.push_back(std::move(a));
    }
    return out;
}

void HomeBatch::QueryETHAndToken() {
    bool tokenKnown;
    {
        HomeLock lock(homeDataLock());
        tokenKnown = pool_.token.TokenInited;
    }
    if (!tokenKnown) {
        QueryETH();
        return;
    }
    std::vector<Address> wallets = checkedAddresses();
    if (wallets.empty()) {
        app::ShowMessage("没有可用账号");
        return;
    }
    runTask([this, wallets = std::move(wallets)] {
        app::logPrint("开始查询余额，账号数量", static_cast<uint64_t>(wallets.size()));
        UpdateBalance(wallets);
    });
}

void HomeBatch::QueryETH() {
    std::vector<Address> wallets = checkedAddresses();
    if (wallets.empty()) {
        app::ShowMessage("没有可用账号");
        return;
    }
    runTask([this, wallets = std::move(wallets)] {
        app::logPrint("开始查询余额，账号数量", static_cast<uint64_t>(wallets.size()));
        queryEthBalances(wallets);
    });
}

void HomeBatch::queryEthBalances(const std::vector<Address>& addresses) {
    HomeContext ctx = context();
    auto balances = queryEthChunks(ctx, addresses);
    if (!balances) {
        app::ShowMessage("查询余额失败");
        return;
    }
    {
        HomeLock lock(homeDataLock());
        for (size_t i = 0; i < addresses.size(); ++i) {
            auto it = accounts_.find(addresses[i]);
            if (it != accounts_.end()) it->second.EthBalance = (*balances)[i];
        }
    }
    app::logPrint("查询完成");

    std::vector<std::string> rows = checkedRowTexts();
    std::unordered_map<std::string, std::string> cells;
    {
        HomeLock lock(homeDataLock());
        for (const std::string& text : rows) {
            auto a = rowKey(text);
            if (!a) continue;
            auto it = accounts_.find(*a);
            if (it != accounts_.end()) cells[text] = AmountFix(it->second.EthBalance, ctx.chain.WETH.Decimals, 4);
        }
    }
    app::UiThread::sync([&] {
        if (!view_) return;
        int n = view_->rowCount();
        for (int r = 0; r < n; ++r) {
            if (!view_->isChecked(r)) continue;
            auto c = cells.find(view_->rowAddress(r));
            if (c != cells.end()) view_->setCell(r, kColEth, c->second);
        }
    });
}

void HomeBatch::UpdateBalance(const std::vector<Address>& addresses) {
    HomeContext ctx = context();
    PoolState p = pool();
    if (!p.token.TokenInited) {  // no token yet: the native balances are all there is to read
        queryEthBalances(addresses);
        return;
    }
    bool isEth = p.baseToken.Address == ctx.chain.WETH.Addr;
    auto amounts = queryAmountChunks(ctx, addresses, p, isEth);
    if (!amounts) {
        app::ShowMessage("查询余额失败");
        return;
    }

    std::vector<std::string> rows = checkedRowTexts();
    std::unordered_map<std::string, RowTexts> cells;
    std::string holdToken, holdWorth, holdBase;
    {
        HomeLock lock(homeDataLock());
        for (size_t i = 0; i < addresses.size(); ++i) {
            auto it = accounts_.find(addresses[i]);
            if (it == accounts_.end()) continue;
            const chain::CPSWalletAmount& w = (*amounts)[i];
            Account& a = it->second;
            a.EthBalance = w.EthBalance;
            a.BaseTokenBalance = w.BaseTokenBalance;
            a.TokenBalance = w.TokenBalance;
            a.TokenApprove = w.ApproveSell;
            a.BaseTokenApprove = w.ApproveBuy;
        }
        const PoolState& q = pool_;
        BigInt tokenSum = 0, baseSum = 0;
        for (const std::string& text : rows) {
            auto key = rowKey(text);
            if (!key) continue;
            auto it = accounts_.find(*key);
            if (it == accounts_.end()) continue;
            const Account& a = it->second;
            RowTexts& t = cells[text];
            t[kColBuyApprove] = mark(a.BaseTokenApprove);
            t[kColSellApprove] = mark(a.TokenApprove);
            t[kColEth] = AmountFix(a.EthBalance, ctx.chain.WETH.Decimals, 4);
            t[kColBase] = AmountFix(a.BaseTokenBalance, q.baseToken.Decimals, 4);
            t[kColToken] = AmountFix(a.TokenBalance, q.token.Decimals, 4);
            t[kColPercent] = TokenPercent(a.TokenBalance, 4);
            t[kColWorth] = TokenWorth(a.TokenBalance, 0, q.baseToken.Decimals);
            tokenSum += a.TokenBalance;
            baseSum += a.BaseTokenBalance;
        }
        holdToken = TokenPercent(tokenSum, 1) + "%/" + AmountFix(tokenSum, q.token.Decimals, 0);
        holdWorth = TokenWorth(tokenSum, 0, q.baseToken.Decimals);
        holdBase = AmountFix(baseSum, q.baseToken.Decimals, 3);
    }
    app::UiThread::sync([&] {
        if (!view_) return;
        int n = view_->rowCount();
        for (int r = 0; r < n; ++r) {
            if (!view_->isChecked(r)) continue;
            auto c = cells.find(view_->rowAddress(r));
            if (c == cells.end()) continue;
            for (int col : {kColBuyApprove, kColSellApprove, kColEth, kColBase, kColToken, kColPercent, kColWorth})
                view_->setCell(r, col, c->second[col]);
        }
        view_->setText(Output::HoldTokenPercent, holdToken);
        view_->setText(Output::HoldWorth, holdWorth);
        view_->setText(Output::HoldSol, holdBase);
    });
}

// =============================================================================================
// Token, pool and price

uint64_t HomeBatch::clearPoolJobs() {
    std::lock_guard lock(jobMu_);
    scheduler_.removeAll();
    return generation_.fetch_add(1) + 1;
}

void HomeBatch::addPoolJob(uint64_t generation, std::function<void()> run) {
    std::lock_guard lock(jobMu_);
    // A query overtaken by a newer 查询池子 leaves no job behind.
    if (!isCurrent(generation)) return;
    scheduler_.every(refreshPeriod_, std::move(run));
}

void HomeBatch::QueryPool() {
    if (!view_) return;
    PoolRequest req;
    req.ctx = context();
    const int routerIndex = view_->routerIndex();
    const int tokenIndex = view_->mainTokenIndex();
    const auto& routers = req.ctx.chain.Routers;
    const auto& tokens = req.ctx.chain.Tokens;
    // Nothing to query without a router and a base token.
    if (routerIndex < 0 || size_t(routerIndex) >= routers.size() || tokenIndex < 0 ||
        size_t(tokenIndex) >= tokens.size())
        return;
    req.router = routers[routerIndex];
    req.base = tokens[tokenIndex];
    req.tokenText = view_->text(Input::Token);
    {
        HomeLock lock(homeDataLock());
        pool_.router = req.router.Addr;
        pool_.PoolType = req.router.Type;
    }
    req.generation = clearPoolJobs();
    switch (req.router.Type) {
        case app::kRouterV2: runTask([this, req] { QueryPoolV2(req); }); break;
        case app::kRouterV3: runTask([this, req] { QueryPoolV3(req); }); break;
        case app::kRouterFourMeme: runTask([this, req] { QueryPoolFourMeme(req); }); break;
        default: break;
    }
}

bool HomeBatch::QueryToken(const PoolRequest& req) {
    auto token = parseTokenAddress(req.tokenText);
    if (!token) {
        app::logPrint("Token地址错误");
        return false;
    }
    auto cps = binding(req.ctx);
    eth::Result<std::vector<chain::CPSTokenInfo>> infos = eth::fail("no connection to a node");
    if (req.ctx.node && cps) {
        NodeTransport transport(*req.ctx.node);
        infos = cps->QueryTokens(transport, {req.base.Addr, *token});
    }
    if (infos && infos->size() != 2)
        infos = eth::fail("queryTokens: " + std::to_string(infos->size()) + " records for 2 tokens");
    if (!infos) {
        app::logPrint("查询Token信息失败", infos.error());
        return false;
    }
    const chain::CPSTokenInfo& b = (*infos)[0];
    const chain::CPSTokenInfo& t = (*infos)[1];
    {
        HomeLock lock(homeDataLock());
        if (!isCurrent(req.generation)) return false;
        pool_.baseToken = TokenInfo{true, b.Decimals, b.TotalSupply, b.Symbol, req.base.Addr, 0};
        pool_.token = TokenInfo{true, t.Decimals, t.TotalSupply, t.Symbol, *token, 0};
    }
    const bool bundleSell = req.base.Addr == req.ctx.chain.WETH.Addr;
    const std::string baseName = req.base.Name;
    const std::string symbol = t.Symbol;
    app::UiThread::sync([&] {
        if (!view_ || !isCurrent(req.generation)) return;
        view_->setBundleSellEnabled(bundleSell);
        view_->setText(Output::PoolSolLabel, "池子" + baseName);
        view_->setText(Output::PoolTokenLabel, "池子" + symbol);
        view_->setText(Output::HoldSolLabel, "持有" + baseName);
        view_->setText(Output::HoldTokenLabel, "持有" + symbol);
        view_->setColumnCaption(kColBase, firstChars(baseName, 10) + "余额");
        view_->setColumnCaption(kColToken, firstChars(symbol, 10) + "余额");
        view_->setColumnCaption(kColPercent, firstChars(symbol, 10) + "占比");
        view_->setColumnCaption(kColWorth, firstChars(symbol, 10) + "价值");
    });
    return true;
}

template <class Read>
auto HomeBatch::readPool(const PoolRequest& req, const char* label, Read&& read) {
    using Value = typename std::invoke_result_t<Read&, const chain::Cps&, NodeTransport&, const Address&>::value_type;
    using Out = std::optional<std::pair<Address, Value>>;
    app::logPrint(label);
    if (!QueryToken(req)) return Out();
    Address token = *parseTokenAddress(req.tokenText);
    auto cps = binding(req.ctx);
    NodeTransport transport(*req.ctx.node);
    auto r = read(*cps, transport, token);
    if (!r) {
        app::logPrint("查询池子失败：", r.error());
        return Out();
    }
    return Out(std::in_place, token, std::move(*r));
}

bool HomeBatch::QueryPoolV2(const PoolRequest& req) {
    auto read = readPool(req, "查询v2池子", [&](const chain::Cps& cps, NodeTransport& t, const Address& token) {
        return cps.QueryPool(t, req.router.Addr, req.base.Addr, token);
    });
    if (!read) return false;
    const auto& [token, pool] = *read;
    const auto* r = &pool;
    scheduleQueryPoolV2(req, req.router.Addr, req.base.Addr, token);
    updatePoolUiV2(req, r->BaseTokenAmount, r->TokenAmount, r->TokenSupply, r->DeadAmount);
    app::logPrint("查询成功");
    return true;
}

bool HomeBatch::QueryPoolV3(const PoolRequest& req) {
    auto read = readPool(req, "查询v3池子", [&](const chain::Cps& cps, NodeTransport& t, const Address& token) {
        return cps.QueryMaxPool(t, req.router.Addr, req.base.Addr, token);
    });
    if (!read) return false;
    const auto* r = &read->second;
    {
        HomeLock lock(homeDataLock());
        if (!isCurrent(req.generation)) return false;
        pool_.v3Fee = r->Fee;
        pool_.v3Pool = r->Pool;
        pool_.baseIsToken1 = r->Token1 == req.base.Addr;
    }
    updatePoolUiV3(req, *r);
    scheduleQueryPoolV3(req, r->Pool);
    app::logPrint("查询成功");
    return true;
}

bool HomeBatch::QueryPoolFourMeme(const PoolRequest& req) {
    auto read = readPool(req, "查询FourMeme池子", [&](const chain::Cps& cps, NodeTransport& t, const Address& token) {
        return cps.GetFourMemePool(t, req.router.Addr, token);
    });
    if (!read) return false;
    const auto& [token, pool] = *read;
    const auto* r = &pool;
    // The curve must be quoted in the base token; the native coin's quote is the zero address.
    Address expected = req.base.Addr == req.ctx.chain.WETH.Addr ? Address{} : req.base.Addr;
    if (r->Quote != expected) {
        app::logPrint("未找到指定代币的池子");
        return false;
    }
    if (r->LiquidityAdded) {
        app::logPrint("当前Token已发射到Pancake");
        return false;
    }
    {
        HomeLock lock(homeDataLock());
        if (!isCurrent(req.generation)) return false;
        pool_.fourManager = r->TokenManager;
    }
    updatePoolUiFourMeme(req, r->Funds, r->Offers, r->LastPrice);
    scheduleQueryPoolFourMeme(req, req.router.Addr, token);
    app::logPrint("查询成功");
    return true;
}

void HomeBatch::scheduleQueryPoolV2(const PoolRequest& req, const Address& router, const Address& baseToken,
                                    const Address& token) {
    addPoolJob(req.generation, [this, req, router, baseToken, token] {
        {
            HomeLock lock(homeDataLock());
            if (pool_.PoolType != app::kRouterV2) return;
        }
        auto cps = binding(req.ctx);
        NodeTransport transport(*req.ctx.node);
        auto r = cps->QueryPool(transport, router, baseToken, token);
        if (!r) {
            app::logPrint("查询池子失败：", r.error());
            return;
        }
        getAutoGas(app::kRouterV2);
        updatePoolUiV2(req, r->BaseTokenAmount, r->TokenAmount, r->TokenSupply, r->DeadAmount);
    });
}

void HomeBatch::scheduleQueryPoolV3(const PoolRequest& req, const Address& pool) {
    addPoolJob(req.generation, [this, req, pool] {
        auto cps = binding(req.ctx);
        NodeTransport transport(*req.ctx.node);
        auto r = cps->GetPoolInfo(transport, pool);
        if (!r) {
            app::logPrint("查询池子失败：", r.error());
            return;
        }
        getAutoGas(app::kRouterV3);
        updatePoolUiV3(req, *r);
    });
}

void HomeBatch::scheduleQueryPoolFourMeme(const PoolRequest& req, const Address& helper, const Address& token) {
    addPoolJob(req.generation, [this, req, helper, token] {
        auto cps = binding(req.ctx);
        NodeTransport transport(*req.ctx.node);
        auto r = cps->GetFourMemePool(transport, helper, token);
        if (!r) {
            app::logPrint("查询池子失败：", r.error());
            return;
        }
        getAutoGas(app::kRouterFourMeme);
        updatePoolUiFourMeme(req, r->Funds, r->Offers, r->LastPrice);
    });
}

void HomeBatch::showPool(const PoolRequest& req, const PoolTexts& texts) {
    auto [buy, sell] = computeGasFee();
    const std::string coin = req.ctx.chain.WETH.Name;
    app::UiThread::sync([&] {
        if (!view_ || !isCurrent(req.generation)) return;
        view_->setText(Output::PoolSol, texts.base);
        view_->setText(Output::Price, texts.price);
        view_->setText(Output::PoolTokenPercent, texts.percent + "%/" + texts.tokenAmount);
        view_->setText(Output::EstimateGasBuy, buy + " " + coin);
        view_->setText(Output::EstimateGasSell, sell + " " + coin);
    });
}

void HomeBatch::updatePoolUiV2(const PoolRequest& req, const BigInt& baseAmount, const BigInt& tokenAmount,
                               const BigInt& supply, const BigInt& /*deadAmount*/) {
    PoolTexts texts;
    {
        HomeLock lock(homeDataLock());
        if (!isCurrent(req.generation)) return;  // a newer query owns the display
        PoolState& p = pool_;
        p.baseToken.TokenBalance = baseAmount;
        p.token.TokenBalance = tokenAmount;
        p.token.Supply = supply;
        texts.base = AmountFix(baseAmount, p.baseToken.Decimals, 3);
        texts.percent = TokenPercent(tokenAmount, 2);
        texts.tokenAmount = AmountFix(tokenAmount, p.token.Decimals, 0);
        p.currentPrice = v2Price(baseAmount, tokenAmount, p.token.Decimals, p.baseToken.Decimals);
        texts.price = p.currentPrice.str();
    }
    showPool(req, texts);
}

void HomeBatch::updatePoolUiV3(const PoolRequest& req, const chain::CPSPoolInfo& info) {
    PoolTexts texts;
    {
        HomeLock lock(homeDataLock());
        if (!isCurrent(req.generation)) return;
        PoolState& p = pool_;
        bool baseIsToken0 = info.Token0 == p.baseToken.Address;
        p.baseToken.TokenBalance = baseIsToken0 ? info.Amount0 : info.Amount1;
        p.token.TokenBalance = baseIsToken0 ? info.Amount1 : info.Amount0;
        texts.base = AmountFix(p.baseToken.TokenBalance, p.baseToken.Decimals, 3);
        texts.percent = TokenPercent(p.token.TokenBalance, 2);
        texts.tokenAmount = AmountFix(p.token.TokenBalance, p.token.Decimals, 0);
        texts.price = computeV3Price(p.baseIsToken1, info.Price, 18, info.Decimals0, info.Decimals1);
        p.currentPrice = Decimal::parse(texts.price).value_or(Decimal());
    }
    showPool(req, texts);
}

void HomeBatch::updatePoolUiFourMeme(const PoolRequest& req, const BigInt& funds, const BigInt& offers,
                                     const BigInt& lastPrice) {
    PoolTexts texts;
    {
        HomeLock lock(homeDataLock());
        if (!isCurrent(req.generation)) return;
        PoolState& p = pool_;
        p.baseToken.TokenBalance = funds;
        p.token.TokenBalance = offers;
        texts.base = AmountFix(funds, p.baseToken.Decimals, 3);
        texts.percent = TokenPercent(offers, 2);
        texts.tokenAmount = AmountFix(offers, p.token.Decimals, 0);
        p.currentPrice = fourMemePrice(lastPrice, p.baseToken.Decimals);
        texts.price = p.currentPrice.str();
    }
    showPool(req, texts);
}

// =============================================================================================
// Gas and service fee

Decimal HomeBatch::getFeeAmount(const BigInt& amount) const {
    app::FeeSchedule f = context().fees;
    return serviceFee(amount, f.BaseFee, f.BaseMin, f.BaseMax);
}

Decimal HomeBatch::getBundleFeeAmount(const BigInt& amount) const {
    app::FeeSchedule f = context().fees;
    return serviceFee(amount, f.BundleBaseFee, f.BundleMin, f.BundleMax);
}

GasChoice HomeBatch::getGas() { return readGasCombo(Input::BuyGasPrice); }

GasChoice HomeBatch::readGasCombo(Input combo) {
    GasChoice g = parseGasText(view_ ? view_->text(combo) : std::string());
    if (!g.valid) app::ShowMessage("gas设置错误");
    return g;
}

std::optional<HomeBatch::BatchGas> HomeBatch::batchGas(const GasChoice& choice) {
    if (!choice.valid) return std::nullopt;
    if (!choice.automatic) return BatchGas{choice.price, choice.price};
    HomeContext ctx = context();
    eth::Result<chain::GasParams> params = eth::fail("no connection to a node");
    if (ctx.node) params = ctx.node->dynamicGasParams();
    if (!params) {
        app::logPrint("获取gas失败：", params.error());
        return std::nullopt;
    }
    return BatchGas{params->tipCap, params->feeCap};
}

void HomeBatch::getAutoGas(uint8_t poolType) {
    HomeContext ctx = context();
    if (ctx.mainBalance <= 1000000) return;
    if (!ctx.node || !ctx.mainKey) return;
    auto params = ctx.node->dynamicGasParams();
    if (!params) return;
    {
        std::lock_guard lock(gasMu_);
        gas_.gasTipCap = params->tipCap;
        gas_.gasFeeCap = params->feeCap;
    }
    const BigInt amount(kProbeAmount);
    uint64_t limit = 0;
    switch (poolType) {
        case app::kRouterV2: {
            bool isEth;
            {
                HomeLock lock(homeDataLock());
                isEth = pool_.baseToken.Address == ctx.chain.WETH.Addr;
            }
            limit = getBuyGasLimitV2(ctx, *ctx.mainKey, isEth, amount, Decimal(), params->tipCap, params->feeCap);
            break;
        }
        case app::kRouterV3:
            limit = getBuyGasLimitV3(ctx, *ctx.mainKey, amount, Decimal(), params->tipCap, params->feeCap);
            break;
        case app::kRouterFourMeme:
            limit = getBuyGasLimitFourMeme(ctx, *ctx.mainKey, amount, Decimal(), params->tipCap, params->feeCap);
            break;
        default: break;
    }
    std::lock_guard lock(gasMu_);
    gas_.buyGasLimit = limit;
    gas_.sellGasLimit = limit;
}

namespace {

chain::CPSActiveFeeInfo activeBuyFee(const HomeContext& ctx) {
    return chain::CPSActiveFeeInfo{ctx.fees.BaseFee, BigInt(static_cast<long>(ctx.fees.BaseMin)),
                                   BigInt(static_cast<long>(ctx.fees.BaseMax)), ctx.feeReceiver, true};
}

// The 43-byte path of a one-pool V3 swap: token in, the fee tier in 3 bytes, token out.
eth::Bytes v3Path(const Address& in, const BigInt& fee, const Address& out) {
    eth::Bytes path(in.bytes.begin(), in.bytes.end());
    eth::Bytes tier = eth::toFixedBE(fee, 3).value_or(eth::Bytes(3, 0));
    path.insert(path.end(), tier.begin(), tier.end());
    path.insert(path.end(), out.bytes.begin(), out.bytes.end());
    return path;
}

}  // namespace

uint64_t HomeBatch::getBuyGasLimitV2(const HomeContext& ctx, const eth::PrivateKey& key, bool isEth,
                                     const BigInt& amount, const Decimal& /*slippage*/, const BigInt& tipCap,
                                     const BigInt& feeCap) {
    Address router, base, token;
    {
        HomeLock lock(homeDataLock());
        router = pool_.router;
        base = pool_.baseToken.Address;
        token = pool_.token.Address;
    }
    auto cps = binding(ctx);
    if (!cps) return 0;
    eth::Result<chain::ContractTx> tx = eth::fail("");
    if (isEth) {
        BigInt fee = serviceFee(amount, ctx.fees.BaseFee, ctx.fees.BaseMin, ctx.fees.BaseMax).truncate();
        tx = cps->SwapEthForToken(amount + fee, router, base, token, 0, chain::CPSStableFeeInfo{fee, ctx.feeReceiver});
    } else {
        tx = cps->SwapTokenForToken(router, base, token, amount, 0, activeBuyFee(ctx));
    }
    if (!tx) return 0;
    return GetGasLimit(ctx, tx->value, tx->data, tipCap, feeCap, key.address(), ctx.chain.Cps);
}

uint64_t HomeBatch::getBuyGasLimitV3(const HomeContext& ctx, const eth::PrivateKey& key, const BigInt& amount,
                                     const Decimal& /*slippage*/, const BigInt& tipCap, const BigInt& feeCap) {
    Address router, base, token;
    BigInt fee;
    bool baseIsToken1;
    {
        HomeLock lock(homeDataLock());
        router = pool_.router;
        base = pool_.baseToken.Address;
        token = pool_.token.Address;
        fee = pool_.v3Fee;
        baseIsToken1 = pool_.baseIsToken1;
    }
    auto cps = binding(ctx);
    if (!cps) return 0;
    BigInt value = amount + serviceFee(amount, ctx.fees.BaseFee, ctx.fees.BaseMin, ctx.fees.BaseMax).truncate();
    auto tx = cps->BuyV3(value, router, v3Path(base, fee, token), amount, baseIsToken1 ? 10000 : -10000,
                         activeBuyFee(ctx));
    if (!tx) return 0;
    return GetGasLimit(ctx, tx->value, tx->data, tipCap, feeCap, key.address(), ctx.chain.Cps);
}

uint64_t HomeBatch::getBuyGasLimitFourMeme(const HomeContext& ctx, const eth::PrivateKey& key, const BigInt& amount,
                                           const Decimal& /*slippage*/, const BigInt& tipCap, const BigInt& feeCap) {
    Address router, base, token;
    BigInt offers;
    {
        HomeLock lock(homeDataLock());
        router = pool_.router;
        base = pool_.baseToken.Address;
        token = pool_.token.Address;
        offers = pool_.token.TokenBalance;
    }
    auto cps = binding(ctx);
    if (!cps) return 0;
    bool isEth = base == ctx.chain.WETH.Addr;
    BigInt fee = serviceFee(amount, ctx.fees.BaseFee, ctx.fees.BaseMin, ctx.fees.BaseMax).truncate();
    BigInt value = isEth ? BigInt(amount + fee) : amount;
    auto tx = cps->FourMemeBuy(value, router, isEth ? Address{} : base, token, amount, offers, 10000,
                               chain::CPSStableFeeInfo{fee, ctx.feeReceiver});
    if (!tx) return 0;
    return GetGasLimit(ctx, tx->value, tx->data, tipCap, feeCap, key.address(), ctx.chain.Cps);
}

uint64_t HomeBatch::GetGasLimit(const HomeContext& ctx, const BigInt& value, const eth::Bytes& data,
                                const BigInt& tipCap, const BigInt& feeCap, const Address& from, const Address& to) {
    if (!ctx.node) return 0;
    net::CallMessage msg;
    msg.from = from;
    msg.to = to;
    msg.value = value;
    msg.data = data;
    msg.maxFeePerGas = feeCap;
    msg.maxPriorityFeePerGas = tipCap;
    auto gas = ctx.node->estimateGas(msg);
    if (!gas) {
        app::logPrint("查询gas limit失败2：", gas.error());
        return 0;
    }
    return *gas;
}

std::pair<std::string, std::string> HomeBatch::computeGasFee() const {
    std::lock_guard lock(gasMu_);
    if (!gas_.gasTipCap || gas_.buyGasLimit == 0) return {"0", "0"};
    BigInt buy = *gas_.gasTipCap * BigInt(static_cast<unsigned long>(gas_.buyGasLimit));
    BigInt sell = *gas_.gasTipCap * BigInt(static_cast<unsigned long>(gas_.sellGasLimit));
    return {eth::BigIntRsh(buy, 18), eth::BigIntRsh(sell, 18)};
}

}  // namespace home
