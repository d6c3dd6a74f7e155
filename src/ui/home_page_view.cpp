/*
 * Connects the home page's widgets to the home::HomeBatch controller in both directions. Clicks,
 * choices and menu entries go to handlers that mostly pass one call to the controller, and the
 * controller talks back through the HomeView methods, which read fields, write results and forward
 * list changes to the HomeListModel. Widgets are looked up by object name, so the page and its
 * menu must be built before the constructor runs. The constructor registers the view with the
 * controller and the destructor withdraws it. showChain refills the router and main token boxes,
 * whose positions routerIndex and mainTokenIndex report.
 */
#include "ui/home_page_view.hpp"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include "app/readiness.hpp"
#include "features/common/text_fields.hpp"
#include "features/home/formats.hpp"
#include "features/home/home_batch.hpp"
#include "ui/home_list_model.hpp"
#include "ui/widgets.hpp"

namespace ui {

namespace {

// One chooser for the whole process, made on first use. It is returned by reference so that
// setImportFileChooser can replace it, and later imports then pick up the new one.
std::function<QString()>& importChooser() {
    static std::function<QString()> chooser;
    return chooser;
}

const char* inputName(home::Input input) {
    switch (input) {
        case home::Input::Token: return "HomeBatch_Token";
        case home::Input::SelectSolMin: return "HomeBatch_SelectSolMin";
        case home::Input::SelectSolMax: return "HomeBatch_SelectSolMax";
        case home::Input::SelectTokenMin: return "HomeBatch_SelectTokenMin";
        case home::Input::SelectTokenMax: return "HomeBatch_SelectTokenMax";
        case home::Input::BuyGasPrice: return "HomeBatch_BuyGasPrice";
        case home::Input::SellGasPrice: return "HomeBatch_SellGasPrice";
        case home::Input::BuyPercent: return "HomeBatch_BuyPercent";
        case home::Input::BuyAmount: return "HomeBatch_BuyAmount";
        case home::Input::BuySlippage: return "HomeBatch_BuySlippage";
        case home::Input::SellPercent: return "HomeBatch_SellPercent";
        case home::Input::SellAmount: return "HomeBatch_SellAmount";
        case home::Input::SellSlippage: return "HomeBatch_SellSlippage";
    }
    return "";
}

}  // namespace

// Searches all levels below the page and gives null when no widget has both this name and this
// type. Some callers test for that; the others rely on buildHomePage having made the control.
template <class T>
T* HomePageView::control(const char* name) const {
    return page_->findChild<T*>(QString::fromLatin1(name));
}

HomePageView::HomePageView(QWidget* page, QMenu* popup, home::HomeBatch& controller)
    : QObject(page), page_(page), popup_(popup), controller_(controller) {
    setObjectName("HomeBatch_PageView");
    // The table and its HomeListModel have to exist here, as both pointers are used without a
    // test.
    list_ = control<QTableView>("HomeBatch_List");
    model_ = dynamic_cast<HomeListModel*>(list_->model());
    // A click on a row's check box goes into the controller's list, which the model then shows.
    model_->setCheckHandler([this](int row, const eth::Address& wallet, bool checked) {
        // The model shows the mark before it calls this. When the list's change comes back with
        // the same mark, the model's setChecked finds it equal and returns, so nothing circles.
        controller_.accounts().setChecked(row, wallet, checked);
    });

    // Connects a button to a member function, passing over names the page does not have. With this
    // as the receiver the connection ends with the view.
    auto click = [this](const char* name, void (HomePageView::*handler)()) {
        if (auto* b = control<QPushButton>(name))
            connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    click("HomeBatch_Import", &HomePageView::OnHomeBatch_ImportClick);
    click("HomeBatch_SelectEth", &HomePageView::OnHomeBatch_SelectEthClick);
    click("HomeBatch_SelectToken", &HomePageView::OnHomeBatch_SelectTokenClick);
    click("HomeBatch_QueryBalance", &HomePageView::OnHomeBatch_QueryBalanceClick);
    click("HomeBatch_CheckPool", &HomePageView::OnHomeBatch_CheckPoolClick);
    click("HomeBatch_ApproveBuy", &HomePageView::OnHomeBatch_ApproveBuyClick);
    click("HomeBatch_ApproveSell", &HomePageView::OnHomeBatch_ApproveSellClick);
    click("HomeBatch_Buy", &HomePageView::OnHomeBatch_BuyClick);
    click("HomeBatch_Sell", &HomePageView::OnHomeBatch_SellClick);
    // currentIndexChanged also fires when code sets the index, so the visible trade field follows
    // the box however it was changed.
    auto change = [this](const char* name, void (HomePageView::*handler)()) {
        if (auto* c = control<QComboBox>(name))
            connect(c, &QComboBox::currentIndexChanged, this, [this, handler] { (this->*handler)(); });
    };
    change("HomeBatch_BuyModel", &HomePageView::OnHomeBatch_BuyModelChange);
    change("HomeBatch_SellModel", &HomePageView::OnHomeBatch_SellModelChange);

    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { OnHomeBatch_ListColumnClick(column); });

    const std::pair<const char*, void (HomePageView::*)()> items[] = {
        {"HaveToken", &HomePageView::OnHaveTokenClick},
        {"HaveNoToken", &HomePageView::OnHaveNoTokenClick},
        {"HaveSOL", &HomePageView::OnHaveSOLClick},
        {"HaveNoSOL", &HomePageView::OnHaveNoSOLClick},
        {"Inverse", &HomePageView::OnInverseClick},
        {"SelectBuyUnApprove", &HomePageView::OnSelectBuyUnApproveClick},
        {"SelectSellUnApprove", &HomePageView::OnSelectSellUnApproveClick},
        {"SelectCurrent", &HomePageView::OnSelectCurrentClick},
        {"SelectMain", &HomePageView::OnSelectMainClick},
        {"CopyAccount", &HomePageView::OnCopyAccountClick},
        {"DeleteSelected", &HomePageView::OnDeleteSelectedClick},
        {"ClearSelected", &HomePageView::OnClearSelectedClick},
        {"SaveEncrypted", &HomePageView::OnSaveEncryptedClick},
        {"ExportKeystore", &HomePageView::OnExportKeystoreClick},
    };
    // h = handler makes a plain copy, because a structured binding cannot be captured by name
    // before C++20. The copy also outlives the items array, which ends with the constructor.
    for (const auto& [name, handler] : items)
        if (auto* a = popup_->findChild<QAction*>(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });

    if (auto* mainToken = control<QComboBox>("HomeBatch_MainToken"))
        // The user's choice only: refilling the box on a chain switch leaves the captions to it.
        connect(mainToken, &QComboBox::activated, this, [this] { OnHomeBatch_MainTokenChange(); });

    // Comes last, because from here on the controller can call the view, which needs list_ and
    // model_ set.
    controller_.setView(this);
}

// The model's handler holds this and the controller holds a pointer to the view, so both are cut.
// The controller is cleared only if it still points here; a newer view that has registered
// meanwhile stays in place.
HomePageView::~HomePageView() {
    if (model_) model_->setCheckHandler(nullptr);
    if (controller_.view() == this) controller_.setView(nullptr);
}

void HomePageView::setImportFileChooser(std::function<QString()> chooser) { importChooser() = std::move(chooser); }

// ---- handlers

void HomePageView::OnHomeBatch_ImportClick() {
    if (app::CheckInit()) controller_.ImportFile();
}

void HomePageView::OnHomeBatch_ListColumnClick(int column) {
    switch (column) {
        case home::kColCheck: controller_.CheckAll(); break;
        case home::kColEth: controller_.OrderBySolAmount(column); break;
        case home::kColBase: controller_.OrderByBaseTokenAmount(column); break;
        // The three token columns share one order call, which is told the clicked column. Columns
        // without a case, such as the serial and the address, ignore the click.
        case home::kColToken:
        case home::kColPercent:
        case home::kColWorth: controller_.OrderByTokenAmount(column); break;
        case home::kColOps: controller_.OrderByOpts(column); break;
        default: break;
    }
}

void HomePageView::OnHomeBatch_SelectEthClick() { controller_.SelectAccount(home::HomeBatch::kBaseRange); }
void HomePageView::OnHomeBatch_SelectTokenClick() { controller_.SelectAccount(home::HomeBatch::kWorthRange); }
void HomePageView::OnHaveTokenClick() { controller_.SelectAccount(home::HomeBatch::kHaveToken); }
void HomePageView::OnHaveNoTokenClick() { controller_.SelectAccount(home::HomeBatch::kHaveNoToken); }
void HomePageView::OnHaveSOLClick() { controller_.SelectAccount(home::HomeBatch::kHaveBase); }
void HomePageView::OnHaveNoSOLClick() { controller_.SelectAccount(home::HomeBatch::kHaveNoBase); }
void HomePageView::OnSelectMainClick() { controller_.SelectAccount(home::HomeBatch::kSelectMain); }
void HomePageView::OnSelectBuyUnApproveClick() { controller_.SelectAccount(home::HomeBatch::kBuyUnapproved); }
void HomePageView::OnSelectSellUnApproveClick() { controller_.SelectAccount(home::HomeBatch::kSellUnapproved); }
void HomePageView::OnSelectCurrentClick() { controller_.SelectAccount(home::HomeBatch::kSelectCurrent); }
void HomePageView::OnCopyAccountClick() { controller_.SelectAccount(home::HomeBatch::kCopyAccount); }
void HomePageView::OnHomeBatch_ApproveBuyClick() { controller_.startApproval(home::HomeBatch::Approval::Buy); }
void HomePageView::OnHomeBatch_ApproveSellClick() { controller_.startApproval(home::HomeBatch::Approval::Sell); }
void HomePageView::OnInverseClick() { controller_.NotSelect(); }
void HomePageView::OnDeleteSelectedClick() { controller_.DeleteSelect(); }
void HomePageView::OnClearSelectedClick() { controller_.CleanList(); }
void HomePageView::OnSaveEncryptedClick() { controller_.SaveEncrypted(); }
void HomePageView::OnExportKeystoreClick() { controller_.ExportKeystore(); }

void HomePageView::showChain(const app::ChainInfo& chain) {
    // Clearing first drops the entries of the previous chain. The first new entry is then chosen,
    // or -1 for an empty list, which routerIndex and mainTokenIndex report as it is.
    auto refill = [&](const char* name, const QStringList& items) {
        auto* combo = control<QComboBox>(name);
        if (!combo) return;
        combo->clear();
        combo->addItems(items);
        combo->setCurrentIndex(items.isEmpty() ? -1 : 0);
    };
    QStringList routers, tokens;
    for (const auto& r : chain.Routers) routers << QString::fromStdString(r.Name);
    for (const auto& t : chain.Tokens) tokens << QString::fromStdString(t.Name);
    refill("HomeBatch_Router", routers);
    refill("HomeBatch_MainToken", tokens);
    // The menu captions are set by hand, since refilling the box does not send activated. With BNB
    // first they read 有BNB and 无BNB; a chain without tokens leaves the old captions.
    if (!chain.Tokens.empty()) {
        const QString first = QString::fromStdString(chain.Tokens.front().Name);
        if (auto* a = popup_->findChild<QAction*>(QStringLiteral("HaveSOL"))) a->setText(QStringLiteral("有") + first);
        if (auto* a = popup_->findChild<QAction*>(QStringLiteral("HaveNoSOL")))
            a->setText(QStringLiteral("无") + first);
    }
    model_->setCaption(home::kColEth,
                       QString::fromStdString(common::firstChars(chain.WETH.Name, 10)) + QStringLiteral("余额"));
}

void HomePageView::OnHomeBatch_MainTokenChange() {
    const QString name = control<QComboBox>("HomeBatch_MainToken")->currentText().trimmed();
    if (auto* a = popup_->findChild<QAction*>(QStringLiteral("HaveSOL"))) a->setText(QStringLiteral("有") + name);
    if (auto* a = popup_->findChild<QAction*>(QStringLiteral("HaveNoSOL"))) a->setText(QStringLiteral("无") + name);
}

void HomePageView::OnHomeBatch_QueryBalanceClick() {
    if (app::CheckInit()) controller_.QueryETHAndToken();
}

void HomePageView::OnHomeBatch_CheckPoolClick() {
    if (app::CheckInit()) controller_.QueryPool();
}

void HomePageView::OnHomeBatch_BuyClick() {
    if (app::CheckInit()) controller_.BuyClick();
}

void HomePageView::OnHomeBatch_SellClick() {
    if (app::CheckInit()) controller_.SellClick();
}

void HomePageView::OnHomeBatch_BuyModelChange() {
    showTradeMode("HomeBatch_BuyModel", "HomeBatch_BuyPercent", "HomeBatch_BuyAmount");
}

void HomePageView::OnHomeBatch_SellModelChange() {
    showTradeMode("HomeBatch_SellModel", "HomeBatch_SellPercent", "HomeBatch_SellAmount");
}

// Mode 0 shows the percentage and 1 the amount; the two share one grid cell, so one has to be
// hidden when the other is shown. Another index, such as -1 while the box is empty, leaves both as
// they were.
void HomePageView::showTradeMode(const char* model, const char* percent, const char* amount) {
    const int mode = control<QComboBox>(model)->currentIndex();
    if (mode != 0 && mode != 1) return;
    control(percent)->setVisible(mode == 0);
    control(amount)->setVisible(mode == 1);
}

// ---- home::HomeView

int HomePageView::rowCount() const { return model_->rowCount(); }

// row must be below rowCount(): the model reads it without a range test, unlike setChecked and
// setCell, which ignore a row out of range.
eth::Address HomePageView::rowAddress(int row) const { return model_->address(row); }

// Goes to the model directly and does not reach the check handler, so marks replayed by the
// controller are not sent back to it.
void HomePageView::setChecked(int row, bool checked) { model_->setChecked(row, checked); }

void HomePageView::setAllChecked(const std::vector<bool>& marks) { model_->setAllChecked(marks); }

// Asks for the table's selection, which is separate from the check marks. A row counts only when
// it is selected entirely, which whole-row selection gives.
bool HomePageView::isHighlighted(int row) const { return list_->selectionModel()->isRowSelected(row, {}); }

void HomePageView::setCell(int row, int column, const std::string& text) {
    model_->setText(row, column, QString::fromStdString(text));
}

void HomePageView::appendRows(std::vector<home::ListRow> rows) { model_->appendRows(std::move(rows)); }

void HomePageView::removeRows(const std::vector<int>& rows) { model_->removeRowsAt(rows); }

void HomePageView::clearRows() { model_->clearRows(); }

// The model resets here, so the highlighted rows are lost, while the check marks of the listed
// rows come from the order.
void HomePageView::reorderRows(const std::vector<home::ListRow>& rows) { model_->reorderRows(rows); }

// Calls may nest: begin, begin, end, end counts 1, 2, 1, 0, and only the first and the last touch
// the table. A begin needs its end, or the table stays without repaints.
void HomePageView::beginUpdate() {
    if (updateDepth_++ == 0) list_->setUpdatesEnabled(false);
}

// An end without a begin is ignored, so the depth does not fall below 0 and a later pair still
// works.
void HomePageView::endUpdate() {
    if (updateDepth_ > 0 && --updateDepth_ == 0) list_->setUpdatesEnabled(true);
}

home::SortOrder HomePageView::sortIndicator(int column) const { return model_->sortOrder(column); }

void HomePageView::setSortIndicator(int column, home::SortOrder order) { model_->setSortOrder(column, order); }

void HomePageView::setColumnCaption(int column, const std::string& caption) {
    model_->setCaption(column, QString::fromStdString(caption));
}

// The field can be a line edit, as for Token, or an editable combo, as for BuyPercent, so it is
// looked up without naming a class and controlText reads its text.
std::string HomePageView::text(home::Input input) const { return ss(controlText(control(inputName(input)))); }

void HomePageView::setText(home::Output output, const std::string& text) {
    const QString t = QString::fromStdString(text);
    auto edit = [&](const char* name) {
        if (auto* e = control<QLineEdit>(name)) e->setText(t);
    };
    // Reaches the label beside an edit through the edit itself: PoolSol and PoolSolLabel use the
    // same name, the first for the value and the second for the label.
    auto label = [&](const char* name) {
        if (QLabel* l = editLabel(control<QLineEdit>(name))) l->setText(t);
    };
    auto caption = [&](const char* name) {
        if (auto* l = control<QLabel>(name)) l->setText(t);
    };
    switch (output) {
        case home::Output::PoolSol: edit("HomeBatch_PoolSol"); break;
        case home::Output::PoolTokenPercent: edit("HomeBatch_PoolTokenPercent"); break;
        case home::Output::Price: edit("HomeBatch_Price"); break;
        case home::Output::HoldSol: edit("HomeBatch_HoldSol"); break;
        case home::Output::HoldTokenPercent: edit("HomeBatch_HoldTokenPercent"); break;
        case home::Output::HoldWorth: edit("HomeBatch_HoldWorth"); break;
        case home::Output::EstimateGasBuy: caption("HomeBatch_EstimateGasBuy"); break;
        case home::Output::EstimateGasSell: caption("HomeBatch_EstimateGasSell"); break;
        case home::Output::PoolSolLabel: label("HomeBatch_PoolSol"); break;
        case home::Output::PoolTokenLabel: label("HomeBatch_PoolTokenPercent"); break;
        case home::Output::HoldSolLabel: label("HomeBatch_HoldSol"); break;
        case home::Output::HoldTokenLabel: label("HomeBatch_HoldTokenPercent"); break;
    }
}

// Once showChain has filled the box this is a position in chain.Routers, as the entries follow
// that order, or -1 when there are none.
int HomePageView::routerIndex() const { return control<QComboBox>("HomeBatch_Router")->currentIndex(); }

void HomePageView::showPoolChoice(const std::string& token, int routerIndex, int baseIndex) {
    control<QLineEdit>("HomeBatch_Token")->setText(qs(token));
    control<QComboBox>("HomeBatch_Router")->setCurrentIndex(routerIndex);
    auto* base = control<QComboBox>("HomeBatch_MainToken");
    base->setCurrentIndex(baseIndex);
    // setCurrentIndex does not send activated, so the popup captions are updated by this call; it
    // must follow the index change because it reads the box's text.
    OnHomeBatch_MainTokenChange();
}

int HomePageView::mainTokenIndex() const { return control<QComboBox>("HomeBatch_MainToken")->currentIndex(); }

void HomePageView::setBundleSellEnabled(bool enabled) {
    if (auto* c = control<QCheckBox>("HomeBatch_BundleSell")) c->setEnabled(enabled);
}

void HomePageView::setButtonEnabled(home::Button button, bool enabled) {
    const char* name = button == home::Button::ApproveBuy ? "HomeBatch_ApproveBuy" : "HomeBatch_ApproveSell";
    if (auto* b = control<QPushButton>(name)) b->setEnabled(enabled);
}

int HomePageView::tradeMode(home::Side side) const {
    return control<QComboBox>(side == home::Side::Buy ? "HomeBatch_BuyModel" : "HomeBatch_SellModel")->currentIndex();
}

bool HomePageView::bundleTicked(home::Side side) const {
    return control<QCheckBox>(side == home::Side::Buy ? "HomeBatch_BundleBuy" : "HomeBatch_BundleSell")->isChecked();
}

void HomePageView::setClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// The ui:: qualifier is needed, since the plain name would find this member function and not the
// free one.
std::optional<std::string> HomePageView::chooseImportFile() { return ui::chooseImportFile(page_, importChooser()); }

}  // namespace ui
