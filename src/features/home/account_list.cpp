// The account list of the home controller: import, ordering, selection, delete and clear.
//
// Handlers on the UI thread copy what they need from the list, decide under the home data lock and
// update the list after releasing it: the lock is never held while the list's rows are walked.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <unordered_set>

#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/ui_thread.hpp"
#include "app/worker_pool.hpp"
#include "features/home/home_batch.hpp"
#include "features/home/key_file.hpp"
#include "features/home/key_file.hpp"

namespace home {

using eth::Address;
using eth::BigInt;
using eth::Decimal;

namespace {

// An update bracket of the list, ended whatever happens.
class UpdateBracket {
public:
    explicit UpdateBracket(HomeView& v) : v_(v) { v_.beginUpdate(); }
    ~UpdateBracket() { v_.endUpdate(); }

private:
    HomeView& v_;
};

std::vector<bool> checkMarks(const HomeView& view) {
    std::vector<bool> marks(view.rowCount());
    for (size_t r = 0; r < marks.size(); ++r) marks[r] = view.isChecked(int(r));
    return marks;
}

}  // namespace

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
    // Every new row shows the same texts but its address and serial.
    static const uint64_t stamp = [] {
        RowTexts t;
        t[kColBuyApprove] = t[kColSellApprove] = t[kColEth] = t[kColBase] = "-";
        return textsStamp(t);
    }();
    app::UiThread::sync([&] {
        std::vector<ListRow> rows;
        rows.reserve(keys.size());
        {
            HomeLock lock(homeDataLock());
            for (ImportedKey& k : keys) {
                auto [it, added] = accounts_.try_emplace(k.address, k.key, k.address, k.text);
                if (!added) continue;
                ListRow row;
                row.address = k.address;
                row.texts[kColSerial] = std::to_string(accounts_.size());
                row.texts[kColBuyApprove] = "-";
                row.texts[kColSellApprove] = "-";
                row.texts[kColAddress] = std::move(k.text);
                row.texts[kColEth] = "-";
                row.texts[kColBase] = "-";
                row.stamp = stamp;
                rows.push_back(std::move(row));
            }
        }
        if (view_ && !rows.empty()) view_->appendRows(std::move(rows));
    });
    keys.clear();
}

void HomeBatch::ReadFile(const std::string& path) {
    ReadLinesResult read = ReadKeySource(path);
    if (read.error) {
        app::logPrint("文件读取错误", eth::Error{*read.error});
        return;
    }
    app::logPrint("文件读取成功");

    // Keys are derived on the worker pool in blocks; the blocks are taken in file order, so rows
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
    app::WaitGroup derived;
    // Whatever happens below, the helpers stop taking blocks and are waited for before the
    // locals they use go.
    struct Finish {
        app::WaitGroup& wg;
        std::atomic<bool>& stop;
        ~Finish() {
            stop.store(true);
            wg.wait();
        }
    } finish{derived, stop};
    derived.add(helpers);
    for (unsigned i = 0; i < helpers; ++i)
        app::WorkerPool::shared().submit([&] {
            derive();
            derived.done();
        });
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
    std::vector<bool> marks = checkMarks(*view_);
    bool anyUnchecked = std::find(marks.begin(), marks.end(), false) != marks.end();
    view_->setAllChecked(std::vector<bool>(marks.size(), anyUnchecked));
}

namespace {

// What a row of the list shows of an account, copied out from under the lock: the ordering sorts
// and formats these with the lock released.
struct RowFigures {
    eth::Address Address;
    eth::BigInt EthBalance, BaseTokenBalance, TokenBalance;
    bool BaseTokenApprove = false, TokenApprove = false;
    int64_t Ops = 0;

    // Zero balances are not copied: most wallets of a long list hold nothing, and the lock is held
    // while the figures are copied.
    explicit RowFigures(const Account& a)
        : Address(a.Address), BaseTokenApprove(a.BaseTokenApprove),
          TokenApprove(a.TokenApprove), Ops(a.Ops) {
        if (sgn(a.EthBalance) != 0) EthBalance = a.EthBalance;
        if (sgn(a.BaseTokenBalance) != 0) BaseTokenBalance = a.BaseTokenBalance;
        if (sgn(a.TokenBalance) != 0) TokenBalance = a.TokenBalance;
    }
    bool empty() const {
        return sgn(EthBalance) == 0 && sgn(BaseTokenBalance) == 0 && sgn(TokenBalance) == 0 && !BaseTokenApprove &&
               !TokenApprove && Ops == 0;
    }
};

template <typename Record>
RowTexts textsOf(const Record& a, const PoolState& p, const app::ChainToken& weth, int serial) {
    RowTexts t;
    t[kColSerial] = std::to_string(serial);
    t[kColBuyApprove] = approvalMark(a.BaseTokenApprove);
    t[kColSellApprove] = approvalMark(a.TokenApprove);
    t[kColEth] = AmountFix(a.EthBalance, weth.Decimals, 4);
    t[kColBase] = AmountFix(a.BaseTokenBalance, p.baseToken.Decimals, 4);
    t[kColToken] = AmountFix(a.TokenBalance, p.token.Decimals, 4);
    t[kColPercent] = tokenPercentText(p, a.TokenBalance, 4);
    t[kColWorth] = tokenWorthText(p, a.TokenBalance);
    t[kColOps] = std::to_string(a.Ops);
    return t;
}

}  // namespace

template <typename Key>
void HomeBatch::orderBy(int column, Key key) {
    if (!view_) return;
    // On the UI thread: the rows' wallets in their order, the check marks by wallet and the
    // column's indicator.
    auto checked = std::make_shared<std::unordered_set<Address, AddressHash>>();
    auto shown = std::make_shared<std::vector<Address>>(view_->rowCount());
    for (size_t r = 0; r < shown->size(); ++r) {
        (*shown)[r] = view_->rowAddress(int(r));
        if (view_->isChecked(int(r))) checked->insert((*shown)[r]);
    }

    SortOrder order = view_->sortIndicator(column);
    bool descending = order == SortOrder::Ascending;
    if (order == SortOrder::Ascending) view_->setSortIndicator(column, SortOrder::Descending);
    else if (order == SortOrder::Descending) view_->setSortIndicator(column, SortOrder::Ascending);
    app::ChainToken weth = context().chain.WETH;

    // In the background: the figures copied under the lock, then sorted and formatted without it;
    // the list takes the new order in one step on the UI thread. Each row says where it was and
    // carries the stamp of its texts, so the list moves its rows and rewrites only the texts that
    // changed.
    runTask([this, checked, shown, descending, weth, key] {
        std::vector<RowFigures> figures;
        PoolState p;
        {
            HomeLock lock(homeDataLock());
            figures.reserve(accounts_.size());
            for (const auto& [address, a] : accounts_) figures.emplace_back(a);
            p = *pool_;
        }
        std::vector<const RowFigures*> sorted;
        sorted.reserve(figures.size());
        for (const RowFigures& f : figures) sorted.push_back(&f);
        if (descending)
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](const RowFigures* x, const RowFigures* y) { return key(*y) < key(*x); });
        else
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](const RowFigures* x, const RowFigures* y) { return key(*x) < key(*y); });
        std::unordered_map<Address, int, AddressHash> position;
        position.reserve(shown->size());
        for (size_t r = 0; r < shown->size(); ++r) position.emplace((*shown)[r], int(r));
        std::vector<ListRow> out;
        out.reserve(sorted.size());
        int serial = 0;
        // Most wallets of a long list hold nothing: their balance texts are made once.
        std::optional<RowTexts> emptyTexts;
        uint64_t emptyStamp = 0;
        for (const RowFigures* a : sorted) {
            ListRow row;
            row.address = a->Address;
            if (a->empty()) {
                if (!emptyTexts) {
                    emptyTexts = textsOf(*a, p, weth, 0);
                    emptyStamp = textsStamp(*emptyTexts);
                }
                row.texts = *emptyTexts;
                row.texts[kColSerial] = std::to_string(++serial);
                row.stamp = emptyStamp;
            } else {
                row.texts = textsOf(*a, p, weth, ++serial);
                row.stamp = textsStamp(row.texts);
            }
            row.checked = checked->count(a->Address) != 0;
            if (auto at = position.find(a->Address); at != position.end()) row.from = at->second;
            out.push_back(std::move(row));
        }
        app::UiThread::sync([&] {
            if (view_) view_->reorderRows(out);
        });
        // The texts are let go here, off the UI thread.
    });
}

void HomeBatch::OrderBySolAmount(int column) {
    orderBy(column, [](const auto& a) -> const BigInt& { return a.EthBalance; });
}

void HomeBatch::OrderByBaseTokenAmount(int column) {
    orderBy(column, [](const auto& a) -> const BigInt& { return a.BaseTokenBalance; });
}

void HomeBatch::OrderByTokenAmount(int column) {
    orderBy(column, [](const auto& a) -> const BigInt& { return a.TokenBalance; });
}

void HomeBatch::OrderByOpts(int column) {
    orderBy(column, [](const auto& a) { return a.Ops; });
}

void HomeBatch::NotSelect() {
    if (!view_) return;
    std::vector<bool> marks = checkMarks(*view_);
    marks.flip();
    view_->setAllChecked(marks);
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

    // The range boxes are read first: a message box must not wait under the lock.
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

    // The rows as they are now.
    const int rows = view_->rowCount();
    std::vector<Address> wallets(rows);
    for (int r = 0; r < rows; ++r) wallets[r] = view_->rowAddress(r);
    std::vector<bool> marks = checkMarks(*view_);

    if (code == kCopyAccount) {
        std::optional<std::string> text;
        for (int r = 0; r < rows && !text; ++r) {
            if (!view_->isHighlighted(r)) continue;
            HomeLock lock(homeDataLock());
            auto it = accounts_.find(wallets[r]);
            if (it != accounts_.end()) text = it->second.AddressText;
        }
        if (text) view_->setClipboardText(*text);
        return;
    }
    if (code == kSelectCurrent) {
        for (int r = 0; r < rows; ++r)
            if (view_->isHighlighted(r)) marks[r] = true;
        view_->setAllChecked(marks);
        return;
    }
    if (code == kSelectMain) {
        HomeContext ctx = context();
        std::optional<Address> mainWallet;
        if (ctx.mainKey) mainWallet = ctx.mainKey->address();
        for (int r = 0; r < rows; ++r) marks[r] = mainWallet && wallets[r] == *mainWallet;
        view_->setAllChecked(marks);
        return;
    }

    {
        HomeLock lock(homeDataLock());
        const PoolState& p = *pool_;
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
                test = [&](const Account& a) {
                    return baseMin <= a.BaseTokenBalance && a.BaseTokenBalance <= baseMax;
                };
                break;
            case kWorthRange:
                test = [&](const Account& a) {
                    Decimal worth = tokenWorthOf(p, a.TokenBalance);
                    return min <= worth && worth <= max;
                };
                break;
            default: return;
        }
        // A row whose wallet has no record keeps its mark.
        for (int r = 0; r < rows; ++r) {
            auto it = accounts_.find(wallets[r]);
            if (it != accounts_.end()) marks[r] = test(it->second);
        }
    }
    view_->setAllChecked(marks);
}

void HomeBatch::DeleteSelect() {
    if (!view_) return;
    std::vector<int> gone;
    std::vector<Address> wallets;
    const int rows = view_->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (!view_->isChecked(r)) continue;
        gone.push_back(r);
        wallets.push_back(view_->rowAddress(r));
    }
    {
        HomeLock lock(homeDataLock());
        for (const Address& a : wallets) accounts_.erase(a);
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
        if (view_->isChecked(r)) out.push_back(view_->rowAddress(r));
    return out;
}

std::vector<Address> HomeBatch::checkedRowsFromUi() {
    for (;;) {
        std::vector<Address> out;
        uint64_t order = 0;
        bool moved = false, more = true;
        for (int from = 0; more && !moved; from += kCellRowsPerVisit) {
            more = false;
            app::UiThread::sync([&] {
                if (!view_) return;
                if (from == 0) order = view_->rowOrderGeneration();
                else if (view_->rowOrderGeneration() != order) {
                    moved = true;
                    return;
                }
                const int n = view_->rowCount();
                const int end = std::min(n, from + kCellRowsPerVisit);
                for (int r = from; r < end; ++r)
                    if (view_->isChecked(r)) out.push_back(view_->rowAddress(r));
                more = end < n;
            });
        }
        if (!moved) return out;
    }
}

void HomeBatch::writeCells(const std::unordered_map<Address, RowTexts, AddressHash>& cells,
                           std::initializer_list<int> columns) {
    // Rows are found by wallet in each slice, so a row moved or removed meanwhile gets no other's texts.
    for (int from = 0;; from += kCellRowsPerVisit) {
        bool more = false;
        app::UiThread::sync([&] {
            if (!view_) return;
            const int n = view_->rowCount();
            const int end = std::min(n, from + kCellRowsPerVisit);
            for (int r = from; r < end; ++r) {
                if (!view_->isChecked(r)) continue;
                auto c = cells.find(view_->rowAddress(r));
                if (c == cells.end()) continue;
                for (int col : columns) view_->setCell(r, col, c->second[col]);
            }
            more = end < n;
        });
        if (!more) return;
    }
}

}  // namespace home
