/*
 * Builds the journal page and keeps its table, totals and profit table in step with the filters.
 * Nearly every action ends in start(), which reads the widgets on the calling thread, lets load()
 * and work() do the heavy part on a background task, and posts the result back to take(), the one
 * place that puts it on screen. load() and work() touch no widgets, which is what lets them run
 * off the UI thread. A generation number, raised by each start(), marks which result is still
 * wanted. Export and hash copying work on what the model currently shows.
 */
#include "ui/journal_page.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "app/background.hpp"
#include "app/chain_table.hpp"
#include "app/endpoint_probe.hpp"
#include "app/journal.hpp"
#include "app/logger.hpp"
#include "eth/amounts.hpp"
#include "ui/pages.hpp"
#include "ui/tool_page_support.hpp"

namespace ui {

namespace {

// Held in a function-local static, so it exists from the first call on. An empty function means no
// replacement was set, and exportClicked() then opens the real save dialog.
std::function<QString()>& fileChooser() {
    static std::function<QString()> f;
    return f;
}
// An empty function here makes pnlWallets() read the home page's checked rows itself.
std::function<std::vector<std::string>()>& checkedWallets() {
    static std::function<std::vector<std::string>()> f;
    return f;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

// UTF-8's byte-order mark: spreadsheets read the file as UTF-8 by it.
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

struct Span {
    const char* caption;
    int64_t ms;  // 0: all
};
// Lengths are in milliseconds: 24 hours is 24 × 3600 × 1000 = 86400000. The value becomes the
// item's data, and currentFilter() subtracts it from the current time.
constexpr Span kSpans[] = {{"全部时间", 0},
                           {"最近1小时", 3600000},
                           {"最近24小时", 86400000},
                           {"最近7天", 604800000},
                           {"最近30天", 2592000000}};
constexpr const char* kActions[] = {"买入", "卖出", "授权", "加入批量组", "退出批量组",
                                    "空投", "归集", "转账", "发币",       "其他"};
constexpr app::JournalStatus kStatuses[] = {app::JournalStatus::Signed,    app::JournalStatus::Sent,
                                            app::JournalStatus::Succeeded, app::JournalStatus::Reverted,
                                            app::JournalStatus::NotLanded, app::JournalStatus::Unknown};

// The first item is the "all" choice and carries an empty text as its data. currentFilter() passes
// that text on as an empty filter field, and fillChoices() keeps this item when it clears the
// rest.
QComboBox* combo(QWidget* parent, const char* name, const char* all) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItem(QString::fromUtf8(all), QString());
    return c;
}

// Quotes a field only when a comma, quote or newline would break the row, and doubles the quotes
// inside it: a"b,c becomes "a""b,c", while plain text passes unchanged.
std::string csvField(const std::string& s) {
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

void JournalPage::setFileChooser(std::function<QString()> chooser) { fileChooser() = std::move(chooser); }
void JournalPage::setCheckedWallets(std::function<std::vector<std::string>()> wallets) {
    checkedWallets() = std::move(wallets);
}

// The object is a child of the page and dies with it. Nothing is read from the journal here; the
// rows come with the first reload.
JournalPage::JournalPage(QWidget* page) : QObject(page), page_(page) {
    setObjectName("JournalPage");
    auto* layout = new QVBoxLayout(page);
    auto* filters = new QHBoxLayout;
    wallet_ = combo(page, "Journal_Wallet", "全部钱包");
    token_ = combo(page, "Journal_Token", "全部代币");
    action_ = combo(page, "Journal_Action", "全部操作");
    for (const char* a : kActions) action_->addItem(QString::fromUtf8(a), QString::fromUtf8(a));
    span_ = new QComboBox(page);
    span_->setObjectName("Journal_Span");
    for (const Span& s : kSpans) span_->addItem(QString::fromUtf8(s.caption), QVariant::fromValue<qlonglong>(s.ms));
    status_ = combo(page, "Journal_Status", "全部状态");
    // The status travels as its number in the item's data, and currentFilter() casts it back to
    // the enum.
    for (app::JournalStatus s : kStatuses) status_->addItem(QString::fromUtf8(app::journalStatusText(s)), int(s));
    refresh_ = new QPushButton(QString::fromUtf8("刷新"), page);
    refresh_->setObjectName("Journal_Refresh");
    wallet_->setMinimumWidth(150);
    token_->setMinimumWidth(100);
    for (QWidget* w : std::initializer_list<QWidget*>{wallet_, token_, action_, span_, status_, refresh_})
        filters->addWidget(w);
    filters->addStretch();
    layout->addLayout(filters);

    model_ = new JournalModel(this);
    table_ = new QTableView(page);
    table_->setObjectName("Journal_Table");
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(20);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->horizontalHeader()->setDefaultSectionSize(90);
    table_->setColumnWidth(JournalModel::Time, 130);
    layout->addWidget(table_, 3);

    auto* bottom = new QHBoxLayout;
    totals_ = new QLabel(page);
    totals_->setObjectName("Journal_Totals");
    totals_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* copy = new QPushButton(QString::fromUtf8("复制哈希"), page);
    copy->setObjectName("Journal_CopyHash");
    auto* exportButton = new QPushButton(QString::fromUtf8("导出CSV"), page);
    exportButton->setObjectName("Journal_Export");
    bottom->addWidget(totals_, 1);
    bottom->addWidget(copy);
    bottom->addWidget(exportButton);
    layout->addLayout(bottom);

    auto* pnlHead = new QHBoxLayout;
    auto* pnlLabel = new QLabel(QString::fromUtf8("盈亏（按钱包和代币，市值按最新池子价格）"), page);
    onlyChecked_ = new QCheckBox(QString::fromUtf8("仅主页勾选的钱包"), page);
    onlyChecked_->setObjectName("Journal_PnlChecked");
    pnlHead->addWidget(pnlLabel);
    pnlHead->addStretch();
    pnlHead->addWidget(onlyChecked_);
    layout->addLayout(pnlHead);
    pnlTable_ = new QTableWidget(0, 9, page);
    pnlTable_->setObjectName("Journal_Pnl");
    pnlTable_->setHorizontalHeaderLabels(
        {QString::fromUtf8("钱包"), QString::fromUtf8("代币"), QString::fromUtf8("花费"), QString::fromUtf8("收回"),
         QString::fromUtf8("Gas费"), QString::fromUtf8("持有"), QString::fromUtf8("市值"), QString::fromUtf8("已实现"),
         QString::fromUtf8("未实现")});
    pnlTable_->verticalHeader()->hide();
    pnlTable_->verticalHeader()->setDefaultSectionSize(20);
    pnlTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pnlTable_->horizontalHeader()->setDefaultSectionSize(84);
    layout->addWidget(pnlTable_, 2);

    // Connected after the combos are filled, since adding the first item to an empty combo changes
    // its current index and would start a filter run on a half-built page.
    for (QComboBox* c : {wallet_, token_, action_, span_, status_})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { applyFilter(); });
    connect(refresh_, &QPushButton::clicked, this, [this] { reload(); });
    connect(copy, &QPushButton::clicked, this, [this] { copyHash(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { exportClicked(); });
    // The tick affects the profit table alone, so it is worked out again from the rows already
    // loaded, without reading the store.
    connect(onlyChecked_, &QCheckBox::toggled, this, [this] { start(model_->shared(), false, true, false); });
}

// Runs on a background task in the usual case, so it must stay free of widgets. Without a journal
// the result is empty, and a read that fails leaves just its own part empty while the others still
// load.
JournalData JournalPage::load() {
    JournalData d;
    auto journal = app::journal();
    if (!journal) return d;
    if (auto rows = journal->store().rows({})) d.rows = std::move(*rows);
    if (auto labels = journal->store().tokenLabels()) d.labels = std::move(*labels);
    for (const app::ChainInfo& c : app::chainTable().chains)
        if (auto id = app::knownChainId(c)) d.chainNames.emplace(*id, c.Name);
    // Prices are read once per distinct chain, not once per row.
    std::set<uint64_t> chains;
    for (const app::JournalRow& r : d.rows) chains.insert(r.chainId);
    for (uint64_t c : chains)
        if (auto p = journal->store().latestPrices(c)) d.prices[c] = std::move(*p);
    return d;
}

app::JournalFilter JournalPage::currentFilter() const {
    app::JournalFilter f;
    f.wallet = wallet_->currentData().toString().toStdString();
    f.token = token_->currentData().toString().toStdString();
    f.action = action_->currentData().toString().toStdString();
    // The span becomes a fixed start time now: with "last hour" chosen at 10:05, rows since 09:05
    // are asked for. The window does not move on until the next start(). 0 sets no lower bound.
    const qlonglong span = span_->currentData().toLongLong();
    f.sinceMs = span > 0 ? QDateTime::currentMSecsSinceEpoch() - span : 0;
    // Tested by index because the "all" item holds an empty text, which toInt() would turn into 0
    // and so into a status.
    if (status_->currentIndex() > 0) f.status = app::JournalStatus(status_->currentData().toInt());
    return f;
}

// Reads the checkbox and perhaps the home page, so start() calls it before handing work to the
// background. An empty set is the answer when the box is off; it must stay distinct from "box on,
// nothing checked".
std::set<std::string> JournalPage::pnlWallets() const {
    std::set<std::string> wallets;
    if (!onlyChecked_->isChecked()) return wallets;
    std::vector<std::string> checked;
    if (checkedWallets()) {
        checked = checkedWallets()();
    } else {
        for (const tools::HomeRow& r : checkedHomeRows()) checked.push_back(r.address);
    }
    // Addresses are brought to their checksum form, so the same wallet in another letter case
    // gives one entry. A text that does not parse is skipped.
    for (const std::string& w : checked)
        if (auto a = eth::parseAddress(w)) wallets.insert(a->checksum());
    if (wallets.empty()) wallets.insert("-");  // none checked: nothing to show
    return wallets;
}

// Turns rows and a filter into everything take() needs. pnlWallets has three meanings: nullopt
// skips the profit calculation, an empty set comes from the unticked box, and a filled set names
// the wallets to count.
JournalPage::Shown JournalPage::work(std::shared_ptr<const JournalData> data, const app::JournalFilter& filter,
                                     const std::optional<std::set<std::string>>& pnlWallets) {
    Shown out;
    out.filter = filter;
    out.rows = app::filterRows(data->rows, filter);
    out.totals = app::totalsOf(data->rows, out.rows);
    // Goes over the whole journal, not the filtered rows, so the combos keep offering every wallet
    // and token while a filter is active. For a token seen on two chains, emplace keeps the chain
    // of the first row.
    for (const app::JournalRow& r : data->rows) {
        out.wallets.insert(r.wallet);
        if (!r.token.empty()) out.tokens.emplace(r.token, r.chainId);
    }
    if (pnlWallets) {
        const uint64_t chain = data->rows.empty() ? 0 : data->rows.back().chainId;
        auto decimals = [&](const std::string& token) {
            if (token.empty()) return 18;
            auto it = data->labels.find({chain, token});
            return it != data->labels.end() ? it->second.decimals : 18;
        };
        // Gives a quote only if the newest price sample is in the very coin asked for and its text
        // parses. Otherwise nullopt, so a price in one coin is never applied to amounts in
        // another.
        const app::QuoteOf quote = [&](const std::string& token,
                                       const std::string& coin) -> std::optional<app::TokenQuote> {
            auto c = data->prices.find(chain);
            if (c == data->prices.end()) return std::nullopt;
            auto p = c->second.find(token);
            if (p == c->second.end() || p->second.coin != coin) return std::nullopt;
            auto price = eth::Decimal::parse(p->second.price);
            if (!price) return std::nullopt;
            return app::TokenQuote{*price, decimals(token), decimals(coin)};
        };
        out.pnl = app::profitAndLoss(data->rows, *pnlWallets, quote);
    }
    // Moved last: the lambdas above read data by reference and are done by now. The result then
    // carries the rows its positions refer to.
    out.data = std::move(data);
    return out;
}

// reread loads the journal afresh and ignores the data passed in; withPnl also recalculates the
// profit table; here does the whole job before returning instead of using a background task. Has
// to be called on the UI thread, as it reads the filter widgets.
void JournalPage::start(std::shared_ptr<const JournalData> data, bool reread, bool withPnl, bool here) {
    // Raised on the synchronous path as well, so a background result still on its way can't
    // overwrite what that path has just shown.
    const uint64_t generation = ++generation_;
    const app::JournalFilter filter = currentFilter();
    const std::optional<std::set<std::string>> wallets = withPnl ? std::optional(pnlWallets()) : std::nullopt;
    if (here) {
        if (reread) data = std::make_shared<const JournalData>(load());
        take(work(std::move(data), filter, wallets), reread);
        return;
    }
    if (reread) refresh_->setEnabled(false);
    // The page may be deleted while the task runs. The pointer is looked at only back on the UI
    // thread, where the page lives, so it can't vanish between the test and its use.
    QPointer<JournalPage> self(this);
    if (reread) data.reset();  // not kept alive by the task: the page frees it
    app::runInBackground([self, data, reread, filter, wallets, generation] {
        auto source = reread ? std::make_shared<const JournalData>(load()) : data;
        auto shown = std::make_shared<Shown>(work(std::move(source), filter, wallets));
        // Posted to qApp, which outlives the page; the queued connection makes the lambda run on
        // the UI thread, where widgets may be touched.
        QMetaObject::invokeMethod(
            qApp,
            [self, shown, reread, generation] {
                if (!self) return;
                // Comes before the generation test, so an outdated read still gives the button
                // back instead of leaving it disabled.
                if (reread) self->refresh_->setEnabled(true);
                // A newer filter or read started meanwhile: its result is the one to show.
                if (generation != self->generation_) return;
                self->take(std::move(*shown), reread);
            },
            Qt::QueuedConnection);
    });
}

// Puts a finished result on screen, on the UI thread. The model is switched first, because the
// choices, totals and profit table take token names and decimals from it.
void JournalPage::take(Shown shown, bool newRows) {
    QElapsedTimer clock;
    clock.start();
    // Holding the old rows here keeps setJournal() from freeing them on the spot when it replaces
    // its pointer.
    std::shared_ptr<const JournalData> old = model_->shared();
    model_->setJournal(shown.data, shown.filter, std::move(shown.rows));
    // Freeing 100,000 rows takes longer than a frame: the last holder lets go off the UI thread.
    if (old != shown.data) app::runInBackground([old = std::move(old)]() mutable { old.reset(); });
    if (newRows) fillChoices(shown.wallets, shown.tokens);
    showTotals(shown.totals);
    // No profit result means it wasn't asked for, as after a filter change: the table keeps its
    // last content.
    if (shown.pnl) {
        pnl_ = std::move(*shown.pnl);
        showPnl();
    }
    // Milliseconds spent on the UI thread in this call, the loading and filtering not included.
    lastShowMs_ = double(clock.nsecsElapsed()) / 1e6;
}

// Returns at once; the new rows appear when the background task reports back.
void JournalPage::reload() { start(model_->shared(), true, true, false); }

// The new rows are already on screen when this returns, at the price of blocking the UI thread for
// the whole read.
void JournalPage::reloadNow() { start(model_->shared(), true, true, true); }

void JournalPage::fillChoices(const std::set<std::string>& wallets, const std::map<std::string, uint64_t>& tokens) {
    // The wallets and tokens of the rows, keeping what is chosen.
    const QString wallet = wallet_->currentData().toString(), token = token_->currentData().toString();
    // Removing and adding items changes the current index; unblocked, each change would call
    // applyFilter() and start another run from inside take().
    QSignalBlocker b1(wallet_), b2(token_);
    while (wallet_->count() > 1) wallet_->removeItem(1);
    while (token_->count() > 1) token_->removeItem(1);
    for (const std::string& w : wallets) wallet_->addItem(q(w), q(w));
    for (const auto& [t, chain] : tokens) token_->addItem(q(model_->tokenName(chain, t)), q(t));
    // findData() gives -1 for a choice that is no longer listed, and max() turns that into item 0,
    // "all".
    wallet_->setCurrentIndex(std::max(0, wallet_->findData(wallet)));
    token_->setCurrentIndex(std::max(0, token_->findData(token)));
}

// Reuses the loaded rows and leaves the profit table alone, which depends on the wallets ticked at
// home and not on these filters.
void JournalPage::applyFilter() { start(model_->shared(), false, false, false); }

void JournalPage::showTotals(const app::JournalTotals& t) {
    const uint64_t chain = model_->all().rows.empty() ? 0 : model_->all().rows.back().chainId;
    const std::string coin = model_->tokenName(chain, "");
    std::string text = "共" + std::to_string(t.count) + "笔  Gas费 " + model_->amountText(t.gas, 18) + " " + coin +
                       "  " + coin + "支出 " + model_->amountText(t.nativeOut, 18) + "  " + coin + "收入 " +
                       model_->amountText(t.nativeIn, 18) + "  服务费 " + model_->amountText(t.serviceFee, 18);
    // Token sums are added only when the totals name one token, since amounts of different tokens
    // can't be summed up.
    if (!t.token.empty()) {
        const int d = model_->decimalsOf(chain, t.token);
        const std::string name = model_->tokenName(chain, t.token);
        text += "  " + name + "收入 " + model_->amountText(t.tokenIn, d) + "  " + name + "支出 " +
                model_->amountText(t.tokenOut, d);
    }
    totals_->setText(q(text));
}

void JournalPage::showPnl() {
    const JournalData& d = model_->all();
    const uint64_t chain = d.rows.empty() ? 0 : d.rows.back().chainId;
    // Pointers into pnl_, valid because nothing changes it during this call. Wallet lines come
    // first, then the per-token ones; a line with an empty wallet is labelled 合计.
    std::vector<const app::PnlLine*> lines;
    for (const app::PnlLine& l : pnl_.byWallet) lines.push_back(&l);
    for (const app::PnlLine& l : pnl_.byToken) lines.push_back(&l);
    // Repainting is held back while the cells are replaced and must be switched on again at the
    // end, or the table would stay frozen.
    pnlTable_->setUpdatesEnabled(false);
    pnlTable_->clearContents();
    pnlTable_->setRowCount(int(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        const app::PnlLine& l = *lines[i];
        const int td = model_->decimalsOf(chain, l.token), cd = model_->decimalsOf(chain, l.coin);
        const std::string coin = " " + model_->tokenName(chain, l.coin);
        // Same order as the nine headings set in the constructor. Worth and unrealised profit are
        // optional and show "-" when absent, which keeps "not known" apart from a real 0.
        const std::string cells[9] = {
            l.wallet.empty() ? "合计" : l.wallet.substr(0, 8) + "…" + l.wallet.substr(l.wallet.size() - 6),
            model_->tokenName(chain, l.token),
            model_->amountText(l.spent, cd) + coin,
            model_->amountText(l.received, cd) + coin,
            model_->amountText(l.gas, 18),
            model_->amountText(l.held, td),
            l.worth ? model_->amountText(*l.worth, cd) + coin : "-",
            model_->amountText(l.realised, cd) + coin,
            l.unrealised ? model_->amountText(*l.unrealised, cd) + coin : "-",
        };
        for (int c = 0; c < 9; ++c) {
            auto* item = new QTableWidgetItem(q(cells[c]));
            if (c == 0) item->setToolTip(q(l.wallet));
            // The table takes ownership of the item and deletes it at the next clearContents().
            pnlTable_->setItem(int(i), c, item);
        }
    }
    pnlTable_->setUpdatesEnabled(true);
}

// The table allows a single selected row, so the first entry is the one. Its row number is a shown
// position, which rowAt() maps to the journal row.
void JournalPage::copyHash() {
    const QModelIndexList chosen =
        table_->selectionModel() ? table_->selectionModel()->selectedRows() : QModelIndexList{};
    if (chosen.isEmpty()) {
        app::logPrint("请先选择一笔交易");
        return;
    }
    const std::string hash = model_->rowAt(chosen.front().row()).hash;
    QGuiApplication::clipboard()->setText(q(hash));
    app::logPrint("已复制哈希：", hash);
}

void JournalPage::exportClicked() {
    const QString path = fileChooser() ? fileChooser()()
                                       : QFileDialog::getSaveFileName(page_, QString::fromUtf8("导出交易记录"),
                                                                      QString::fromUtf8("交易记录.csv"),
                                                                      QString::fromUtf8("CSV文件 (*.csv)"));
    // An empty path means the dialog was cancelled: nothing is written or logged.
    if (path.isEmpty()) return;
    if (exportCsv(path)) app::logPrint("导出成功：", path.toStdString());
    else app::logPrint("导出失败：", "无法写入文件");
}

// Writes the rows the filters let through, in the table's order, but with full addresses and
// hashes where the table shortens them. An existing file is emptied as soon as it opens.
bool JournalPage::exportCsv(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    std::string out = kByteOrderMark;
    out +=
        "时间,链ID,钱包,操作,代币,币种,平台,代币收入,代币支出,币收入,币支出,原生币转出,Gas用量,Gas价格,"
        "服务费,状态,原因,哈希,捆绑,区块,nonce\n";
    const JournalData& d = model_->all();
    for (uint32_t i : model_->shown()) {
        const app::JournalRow& r = d.rows[i];
        const int td = model_->decimalsOf(r.chainId, r.token), cd = model_->decimalsOf(r.chainId, r.coin);
        // Must match the header line above field for field, as values are placed by position
        // alone. An empty coin is written as the native coin's name.
        const std::string fields[] = {journalTimeText(r.timeMs),
                                      std::to_string(r.chainId),
                                      r.wallet,
                                      r.action,
                                      r.token,
                                      r.coin.empty() ? model_->tokenName(r.chainId, "") : r.coin,
                                      r.venue,
                                      eth::BigIntRsh(r.tokenIn, td),
                                      eth::BigIntRsh(r.tokenOut, td),
                                      eth::BigIntRsh(r.coinIn, cd),
                                      eth::BigIntRsh(r.coinOut, cd),
                                      eth::BigIntRsh(r.value, 18),
                                      std::to_string(r.gasUsed),
                                      eth::toDec(r.gasPrice),
                                      eth::BigIntRsh(r.serviceFee, cd),
                                      app::journalStatusText(r.status),
                                      r.reason,
                                      r.hash,
                                      r.bundle,
                                      std::to_string(r.block),
                                      std::to_string(r.nonce)};
        bool first = true;
        for (const std::string& f : fields) {
            if (!first) out += ',';
            first = false;
            out += csvField(f);
        }
        out += '\n';
    }
    // Success needs every byte accepted and the buffer flushed; a short write, as on a full disk,
    // counts as failure.
    return file.write(out.data(), qint64(out.size())) == qint64(out.size()) && file.flush();
}

// Only watches: the base class returns false, so the page still handles its own show event.
bool JournalPage::eventFilter(QObject* watched, QEvent* event) {
    // Read again whenever the page is shown; 刷新 reads at once.
    if (watched == page_ && event->type() == QEvent::Show) reload();
    return QObject::eventFilter(watched, event);
}

// The page owns the new object through its parent link. The event filter is what triggers the
// first load, when the page is first shown.
void buildJournalPage(QWidget* page) {
    auto* p = new JournalPage(page);
    page->installEventFilter(p);
}

}  // namespace ui
