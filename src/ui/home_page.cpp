/*
 * Builds the home page's widgets in code: the popup menu, the wallet table, the range selectors,
 * the pool and holdings fields, and the gas and trade rows. Widgets that are used later get an
 * object name, and HomePageView finds them by that name, so the names here and there must agree.
 * buildPopupMenu makes the menu that buildHomePage attaches to the table. buildHomePage lays out
 * the controls first, then creates the HomePageView that connects them to the controller, and last
 * ties the page to the chain and the configuration.
 */
#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include "features/home/home_batch.hpp"
#include "ui/chain_model.hpp"
#include "ui/config_slice.hpp"
#include "ui/home_list_model.hpp"
#include "ui/home_page_view.hpp"
#include "ui/pages.hpp"
#include "ui/price_chart.hpp"
#include "ui/widgets.hpp"

namespace ui {

// The object name is the key: HomePageView finds an action under the menu by it, while the caption
// is display only and may change. The captions of HaveSOL and HaveNoSOL are rewritten with the
// token name by showChain and by a new choice of main token.
QMenu* buildPopupMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("PopupMenu1");
    const std::pair<const char*, const char*> items[] = {
        {"HaveToken", "有token"},
        {"HaveNoToken", "无token"},
        {"HaveSOL", "有ETH"},
        {"HaveNoSOL", "无ETH"},
        {"Inverse", "反选"},
        {"SelectBuyUnApprove", "选中买入未授权"},
        {"SelectSellUnApprove", "选中卖出未授权"},
        {"SelectCurrent", "选中当前项"},
        {"SelectMain", "选中主账号"},
        {"CopyAccount", "复制账号"},
        {"DeleteSelected", "删除选中"},
        {"ClearSelected", "清空"},
        {"SaveEncrypted", "保存加密"},
        {"ExportKeystore", "导出密钥文件"},
    };
    for (const auto& [name, caption] : items) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(name);
    }
    return menu;
}

void buildHomePage(QWidget* page, QMenu* popup, PageLinks links) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(6, 6, 6, 6);

    auto* top = new QHBoxLayout;
    top->addWidget(makeButton(page, "HomeBatch_Import", "导入账号"));
    // The entries of the router and main token boxes hold only until showChain clears both and
    // fills them from the chain.
    top->addWidget(makeDropDown(page, "HomeBatch_Router", {"Pancake"}, "Pancake"));
    top->addWidget(makeLabel(page, "HomeBatch_TokenTips", "Token："));
    QLineEdit* token = makeEdit(page, "HomeBatch_Token");
    top->addWidget(token, 1);
    top->addWidget(makeLabel(page, "HomeBatch_TokenTips1", "主币："));
    top->addWidget(makeDropDown(page, "HomeBatch_MainToken", {"BNB", "USDT"}, "USDT"));
    top->addWidget(makeButton(page, "HomeBatch_CheckPool", "查询池子"));
    column->addLayout(top);

    // HomeBatch_List: report style with check boxes, grid lines, whole-row and multiple selection,
    // read-only cells, no automatic sorting; the rows live in a compact model.
    auto* list = new QTableView(page);
    list->setObjectName("HomeBatch_List");
    // setModel does not take ownership, so the list is made the model's parent and deletes it. The
    // model must be set before the column widths, since the header has no sections without it.
    auto* model = new HomeListModel(list);
    list->setModel(model);
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorting belongs to the controller: a click on a caption arrives through sectionClicked,
    // which the header sends only while its sections are clickable.
    list->setSortingEnabled(false);
    list->setWordWrap(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    list->horizontalHeader()->setSectionsClickable(true);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list->horizontalHeader()->setStretchLastSection(true);
    // One width per model column, in column order. Column 10 is hidden below, so the stretched
    // last visible section is column 9, which grows past its 104 when the table is wider.
    const int widths[] = {34, 40, 33, 33, 79, 82, 104, 104, 104, 104, 66};
    for (int i = 0; i < 11; ++i) list->setColumnWidth(i, widths[i]);
    list->setColumnHidden(10, true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position comes in viewport coordinates, so the viewport maps it; mapping through the
    // table itself would shift the menu by the header's height. The signal is sent only under the
    // custom policy set above.
    QObject::connect(list, &QWidget::customContextMenuRequested, list,
                     [list, popup](const QPoint& at) { popup->popup(list->viewport()->mapToGlobal(at)); });
    column->addWidget(list, 1);

    // Range selectors under the list, and the balance query with the holdings.
    auto* ranges = new QHBoxLayout;
    ranges->addWidget(makeLabel(page, "HomeBatch_SelectSolTips", "主币范围"));
    // The range combos are editable, so a bound may be a value outside the offered ones; it is
    // read as text through HomePageView::text.
    ranges->addWidget(makeEditableCombo(page, "HomeBatch_SelectSolMin", {"0.1", "0.5", "1"}, "0.1"));
    ranges->addWidget(makeLabel(page, "HomeBatch_SelectSolTo", "至"));
    ranges->addWidget(makeEditableCombo(page, "HomeBatch_SelectSolMax", {"0.2", "0.5", "1", "2"}, "0.2"));
    ranges->addWidget(makeButton(page, "HomeBatch_SelectEth", "选择"));
    ranges->addSpacing(12);
    ranges->addWidget(makeLabel(page, "HomeBatch_SelectTokenTips", "Token价值"));
    ranges->addWidget(makeEditableCombo(page, "HomeBatch_SelectTokenMin", {"0.1", "0.5", "1"}, "0.1"));
    ranges->addWidget(makeLabel(page, "HomeBatch_SelectTokenTo", "至"));
    ranges->addWidget(makeEditableCombo(page, "HomeBatch_SelectTokenMax", {"0.2", "0.5", "1", "2"}, "0.2"));
    ranges->addWidget(makeButton(page, "HomeBatch_SelectToken", "选择"));
    ranges->addStretch(1);
    ranges->addWidget(makeButton(page, "HomeBatch_QueryBalance", "查询余额"));
    ranges->addWidget(makeButton(page, "HomeBatch_ApproveBuy", "买入授权"));
    ranges->addWidget(makeButton(page, "HomeBatch_ApproveSell", "卖出授权"));
    column->addLayout(ranges);

    // Pool and holdings: read-only labelled edits.
    auto* fields = new QGridLayout;
    // HomePageView::setText writes both the value and its label through this one name, as the
    // label is reached from the edit.
    auto readOnly = [page](const char* name, const char* label) {
        QLineEdit* e = makeLabeledEdit(page, name, QString::fromUtf8(label));
        e->setReadOnly(true);
        return e;
    };
    placeLabeled(fields, readOnly("HomeBatch_PoolSol", "池子主币"), 0, 0);
    placeLabeled(fields, readOnly("HomeBatch_PoolTokenPercent", "池子Token"), 0, 2);
    placeLabeled(fields, readOnly("HomeBatch_Price", "单价"), 0, 4);
    placeLabeled(fields, readOnly("HomeBatch_HoldSol", "持有主币"), 1, 0);
    placeLabeled(fields, readOnly("HomeBatch_HoldTokenPercent", "持有Token"), 1, 2);
    placeLabeled(fields, readOnly("HomeBatch_HoldWorth", "持有价值"), 1, 4);
    column->addLayout(fields);
    // The price of the queried token over time, with the program's own trades marked.
    column->addWidget(new PriceChart(page, [token] { return token->text().trimmed().toStdString(); }));

    // Gas: the two combos (gwei, or 自动) and the cost estimates.
    auto* gas = new QHBoxLayout;
    const QStringList gasItems = {"自动", "1", "2", "3", "5", "10"};
    gas->addWidget(makeLabel(page, "HomeBatch_BuyGasPriceTips", "Gas[买]"));
    gas->addWidget(makeEditableCombo(page, "HomeBatch_BuyGasPrice", gasItems, "自动"));
    QFont small = page->font();
    small.setPixelSize(11);
    // Captures by reference, which holds because it is called only inside this function. The value
    // label gets a name of its own so that HomePageView::setText can replace the initial "0 ETH".
    auto estimate = [&](const char* tipsName, const char* name) {
        QLabel* tips = makeLabel(page, tipsName, "预估：");
        tips->setFont(small);
        QLabel* value = makeLabel(page, name, "0 ETH");
        value->setFont(small);
        value->setStyleSheet(QStringLiteral("color: #ff1517;"));  // colour value 1512959, red
        gas->addWidget(tips);
        gas->addWidget(value);
    };
    estimate("HomeBatch_EstimateGasBuyTips", "HomeBatch_EstimateGasBuy");
    gas->addSpacing(12);
    gas->addWidget(makeLabel(page, "HomeBatch_SellGasPriceTips", "Gas[卖]"));
    gas->addWidget(makeEditableCombo(page, "HomeBatch_SellGasPrice", gasItems, "自动"));
    estimate("HomeBatch_EstimateGasSellTips", "HomeBatch_EstimateGasSell");
    gas->addSpacing(12);
    QCheckBox* bundleBuy = makeCheckBox(page, "HomeBatch_BundleBuy", "捆绑[买]", false);
    bundleBuy->setToolTip(QStringLiteral("同一个Hash多账号买入"));
    gas->addWidget(bundleBuy);
    QCheckBox* bundleSell = makeCheckBox(page, "HomeBatch_BundleSell", "捆绑[卖]", false);
    bundleSell->setToolTip(QStringLiteral("同一个Hash多账号卖出"));
    gas->addWidget(bundleSell);
    gas->addStretch(1);
    column->addLayout(gas);

    auto* trade = new QGridLayout;
    // The order of the entries carries meaning: showTradeMode takes index 0 as percentage and 1 as
    // amount, and the configuration stores the index. Reordering them would swap the fields and
    // change what a saved index means.
    trade->addWidget(makeDropDown(page, "HomeBatch_BuyModel", {"比例买入", "指定金额"}, "比例买入"), 0, 0);
    // The amount box shares the percentage's cell, at the same width: a mode change leaves the
    // buttons where they are.
    constexpr int kAmountWidth = 110;
    QWidget* buyPercent = makeEditableCombo(page, "HomeBatch_BuyPercent", {"10", "20", "50", "100"}, "10");
    buyPercent->setFixedWidth(kAmountWidth);
    trade->addWidget(buyPercent, 0, 1);
    QLineEdit* buyAmount = makeEdit(page, "HomeBatch_BuyAmount", {}, "买入SOL");
    buyAmount->setFixedWidth(kAmountWidth);
    // Matches entry 0 chosen above. The view switches the two fields only when the index changes,
    // so the starting state has to be set here.
    buyAmount->hide();
    trade->addWidget(buyAmount, 0, 1);
    trade->addWidget(makeLabel(page, "HomeBatch_BuySlippageTips", "滑点[买]"), 0, 3);
    trade->addWidget(makeEditableCombo(page, "HomeBatch_BuySlippage", {"5", "10", "20", "50", "100"}, "5"), 0, 4);
    trade->addWidget(makeButton(page, "HomeBatch_Buy", "一键买入"), 0, 5);
    trade->addWidget(makeDropDown(page, "HomeBatch_SellModel", {"比例卖出", "指定数量"}, "比例卖出"), 1, 0);
    QWidget* sellPercent = makeEditableCombo(page, "HomeBatch_SellPercent", {"10", "20", "50", "100"}, "10");
    sellPercent->setFixedWidth(kAmountWidth);
    trade->addWidget(sellPercent, 1, 1);
    QLineEdit* sellAmount = makeEdit(page, "HomeBatch_SellAmount", {}, "Token数量");
    sellAmount->setFixedWidth(kAmountWidth);
    sellAmount->hide();
    trade->addWidget(sellAmount, 1, 1);
    trade->addWidget(makeLabel(page, "HomeBatch_SellSlippageTips", "滑点[卖]"), 1, 3);
    trade->addWidget(makeEditableCombo(page, "HomeBatch_SellSlippage", {"5", "10", "20", "50", "100"}, "5"), 1, 4);
    trade->addWidget(makeButton(page, "HomeBatch_Sell", "一键卖出"), 1, 5);
    // Column 6 holds nothing and takes the spare width, so the controls keep to the left.
    trade->setColumnStretch(6, 1);
    column->addLayout(trade);

    // Must come after the controls: its constructor looks them up by name and uses the table and
    // its model at once. The page is its parent, so it is deleted with the page.
    auto* view = new HomePageView(page, popup, home::HomeBatch::shared());
    links.chains.follow(view, [view](const app::ChainInfo& chain) { view->showChain(chain); });

    ConfigSlice texts = textSlice(page, {
                                            DRAVOLK_TEXT_FIELD("HomeBatch_BuySlippage", homePage.BuySlippage),
                                            DRAVOLK_TEXT_FIELD("HomeBatch_SellSlippage", homePage.SellSlippage),
                                            DRAVOLK_TEXT_FIELD("HomeBatch_BuyPercent", homePage.BuyPercent),
                                            DRAVOLK_TEXT_FIELD("HomeBatch_SellPercent", homePage.SellPercent),
                                            DRAVOLK_TEXT_FIELD("HomeBatch_BuyAmount", homePage.BuyAmount),
                                            DRAVOLK_TEXT_FIELD("HomeBatch_SellAmount", homePage.SellAmount),
                                        });
    // The two functions outlive this call, so they hold texts by copy and the widgets by pointer.
    // The first writes the page into the configuration, the second brings the configuration to the
    // page.
    links.config.add(ConfigSlice{
        [page, token, texts](app::ConfigInfo& c) {
            texts.save(c);
            c.homePage.TokenAddress = ss(token->text());
            c.homePage.Router = comboIndex(page, "HomeBatch_Router");
            c.homePage.BuyModel = comboIndex(page, "HomeBatch_BuyModel");
            c.homePage.SellModel = comboIndex(page, "HomeBatch_SellModel");
        },
        [token, texts](const app::ConfigInfo& c) {
            // A blank saved address leaves the token field as it is; another one goes in without
            // its surrounding spaces.
            if (QString t = qs(c.homePage.TokenAddress).trimmed(); !t.isEmpty()) token->setText(t);
            texts.apply(c);
        },
    });
}

}  // namespace ui
