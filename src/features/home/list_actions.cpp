// What the home page's list buttons do with the AccountList: import, ordering, selection, delete
// and clear; and the page following the list's changes.
//
// The list decides under the home data lock, held briefly; the page is told after it is let go and
// replays the changes on the UI thread, so the lock is never held while the page's rows are walked.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <unordered_set>

#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/ui_thread.hpp"
#include "app/worker_pool.hpp"
#include "features/common/key_line.hpp"
#include "features/common/key_source.hpp"
#include "features/common/line_file.hpp"
#include "features/home/home_batch.hpp"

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

namespace {

// What every new row shows but its address and serial.
const RowTexts& freshTexts() {
    static const RowTexts texts = [] {
        RowTexts t;
        t[kColBuyApprove] = t[kColSellApprove] = t[kColEth] = t[kColBase] = "-";
        return t;
    }();
    return texts;
}

uint64_t freshStamp() {
    static const uint64_t stamp = textsStamp(freshTexts());
    return stamp;
}

}  // namespace

void HomeBatch::addImportedKeys(std::vector<NewAccount>& keys) {
    if (keys.empty()) return;
    list_.append(keys, freshTexts(), freshStamp());
    keys.clear();
    // A long import goes no faster than the page shows its rows: the rows waiting stay few.
    if (!app::UiThread::isUiThread()) list_.waitForFollower(20 * kImportBatchRows);
}

void HomeBatch::setView(HomeView* view) {
    view_ = view;
    if (!view) {
        list_.setFollower(nullptr);
        return;
    }
    // A change made on the UI thread shows at once; one made elsewhere on the UI thread's next visit.
    list_.setFollower(
        [this] {
            if (app::UiThread::isUiThread()) followList();
            else if (!followPending_.exchange(true)) app::UiThread::post([this] { followList(); });
        },
        freshTexts(), freshStamp());
}

void HomeBatch::followList() {
    followPending_.store(false);  // a change from now on asks for another visit
    for (;;) {
        std::vector<ListChange> changes = list_.takeChanges(kCellRowsPerVisit);
        if (changes.empty() || !view_) return;
        for (ListChange& c : changes) showChange(c);
        if (!list_.hasChanges()) return;
        // The rest in the next visit, after the window's own events.
        if (app::UiThread::queues()) {
            if (!followPending_.exchange(true)) app::UiThread::postAfterEvents([this] { followList(); });
            return;
        }
    }
}

void HomeBatch::showChange(ListChange& c) {
    switch (c.kind) {
        case ListChange::Kind::Append: view_->appendRows(std::move(c.rows)); break;
        case ListChange::Kind::Remove: view_->removeRows(c.removed); break;
        case ListChange::Kind::Clear: view_->clearRows(); break;
        case ListChange::Kind::Reorder: view_->reorderRows(c.rows); break;
        case ListChange::Kind::Marks:
            if (c.first == 0 && c.marks.size() != 1) {
                UpdateBracket bracket(*view_);
                view_->setAllChecked(c.marks);
            } else {
                for (size_t i = 0; i < c.marks.size(); ++i) view_->setChecked(c.first + int(i), c.marks[i]);
            }
            break;
        case ListChange::Kind::Cells:
            for (const auto& [row, texts] : c.cells)
                for (int col : c.columns) view_->setCell(row, col, texts[col]);
            break;
        case ListChange::Kind::Fill: {
            UpdateBracket bracket(*view_);
            for (int row = 0, n = view_->rowCount(); row < n; ++row)
                for (int col : c.columns) view_->setCell(row, col, c.fill[col]);
            break;
        }
    }
}

void HomeBatch::ReadFile(const std::string& path) {
    common::ReadLinesResult read = common::ReadKeySource(path);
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
                auto key = common::parseKeyLine(lines[i]);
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

    // The map grows once here rather than rehashing under the lock at every batch.
    list_.reserve(lines.size());
    std::vector<NewAccount> pending;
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
            pending.push_back(NewAccount{std::move(*p.key), p.address, std::move(p.text)});
            if (pending.size() >= kImportBatchRows) addImportedKeys(pending);
        }
    }
    addImportedKeys(pending);
    app::logPrint("账号数量", static_cast<uint64_t>(accountCount()));
}

void HomeBatch::CheckAll() { list_.toggleAll(); }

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
        : Address(a.Address), BaseTokenApprove(a.BaseTokenApprove), TokenApprove(a.TokenApprove), Ops(a.Ops) {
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
    t[kColEth] = common::AmountFix(a.EthBalance, weth.Decimals, 4);
    t[kColBase] = common::AmountFix(a.BaseTokenBalance, p.baseToken.Decimals, 4);
    t[kColToken] = common::AmountFix(a.TokenBalance, p.token.Decimals, 4);
    t[kColPercent] = tokenPercentText(p, a.TokenBalance, 4);
    t[kColWorth] = tokenWorthText(p, a.TokenBalance);
    t[kColOps] = std::to_string(a.Ops);
    return t;
}

}  // namespace

template <typename Key>
void HomeBatch::orderBy(int column, Key key) {
    if (!view_) return;
    // On the UI thread: the column's indicator.
    SortOrder order = view_->sortIndicator(column);
    bool descending = order == SortOrder::Ascending;
    if (order == SortOrder::Ascending) view_->setSortIndicator(column, SortOrder::Descending);
    else if (order == SortOrder::Descending) view_->setSortIndicator(column, SortOrder::Ascending);
    app::ChainToken weth = context().chain.WETH;

    // In the background: the figures and the rows copied under the lock, then sorted and formatted
    // without it; the list takes the new order in one step (taken again when rows moved meanwhile).
    // Each row carries the stamp of its texts, so the page moves its rows and rewrites only the
    // texts that changed.
    runTask([this, descending, weth, key] {
        for (;;) {
            std::vector<RowFigures> figures;
            std::vector<Address> shown;
            uint64_t generation = 0;
            PoolState p;
            {
                HomeLock lock(homeDataLock());
                figures.reserve(accounts_.size());
                for (const auto& [address, a] : accounts_) figures.emplace_back(a);
                shown = list_.rowsLocked();
                generation = list_.orderGenerationLocked();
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
                out.push_back(std::move(row));
            }
            if (list_.reorder(std::move(out), shown, generation)) return;
        }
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
    list_.mark([](const Account&, bool checked) { return !checked; });
}

void HomeBatch::SelectAccount(int code) {
    if (!view_ || list_.size() == 0) return;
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
        auto lo = common::parseDecimalText(view_->text(base ? Input::SelectSolMin : Input::SelectTokenMin));
        if (!lo) {
            app::ShowMessage(base ? "最小主币范围设置错误" : "最小Token价值设置错误");
            return;
        }
        auto hi = common::parseDecimalText(view_->text(base ? Input::SelectSolMax : Input::SelectTokenMax));
        if (!hi || *hi < *lo) {
            app::ShowMessage(base ? "最大主币范围设置错误" : "最大Token价值设置错误");
            return;
        }
        min = *lo;
        max = *hi;
    }

    // The page's highlighted rows, by wallet.
    std::unordered_set<Address, AddressHash> highlighted;
    std::optional<Address> firstHighlighted;
    if (code == kCopyAccount || code == kSelectCurrent)
        for (int r = 0, rows = view_->rowCount(); r < rows; ++r) {
            if (!view_->isHighlighted(r)) continue;
            Address wallet = view_->rowAddress(r);
            if (!firstHighlighted) firstHighlighted = wallet;
            highlighted.insert(wallet);
        }

    if (code == kCopyAccount) {
        if (!firstHighlighted) return;
        if (std::optional<Account> a = list_.account(*firstHighlighted)) view_->setClipboardText(a->AddressText);
        return;
    }
    if (code == kSelectCurrent) {
        list_.mark([&](const Account& a, bool checked) { return checked || highlighted.count(a.Address) != 0; });
        return;
    }
    if (code == kSelectMain) {
        app::Session ctx = context();
        std::optional<Address> mainWallet;
        if (ctx.mainKey) mainWallet = ctx.mainKey->address();
        list_.mark([&](const Account& a, bool) { return mainWallet && a.Address == *mainWallet; });
        return;
    }

    const std::shared_ptr<const PoolState> pool = poolRecord();
    const PoolState& p = *pool;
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
                Decimal worth = tokenWorthOf(p, a.TokenBalance);
                return min <= worth && worth <= max;
            };
            break;
        default: return;
    }
    list_.mark([&](const Account& a, bool) { return test(a); });
}

void HomeBatch::DeleteSelect() { list_.removeChecked(); }

void HomeBatch::CleanList() {
    app::logPrint("清除列表账号");
    list_.clear();
}

std::vector<Address> HomeBatch::checkedAddresses() const { return list_.checked(); }

void HomeBatch::writeCells(const std::unordered_map<Address, RowTexts, AddressHash>& cells,
                           std::initializer_list<int> columns) {
    list_.showCells(cells, std::vector<int>(columns), kCellRowsPerVisit);
}

}  // namespace home
