#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/pages.hpp"
#include "ui/widgets.hpp"

namespace ui {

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
    };
    for (const auto& [name, caption] : items) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(name);
    }
    return menu;
}

void buildHomePage(QWidget* page, QMenu* popup) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(6, 6, 6, 6);

    auto* top = new QHBoxLayout;
    top->addWidget(makeButton(page, "HomeBatch_Import", "导入账号"));
    top->addWidget(makeDropDown(page, "HomeBatch_Router", {"Pancake"}, "Pancake"));
    top->addWidget(makeLabel(page, "HomeBatch_TokenTips", "Token："));
    QLineEdit* token = makeEdit(page, "HomeBatch_Token");
    top->addWidget(token, 1);
    top->addWidget(makeLabel(page, "HomeBatch_TokenTips1", "主币："));
    top->addWidget(makeDropDown(page, "HomeBatch_MainToken", {"BNB", "USDT"}, "USDT"));
    top->addWidget(makeButton(page, "HomeBatch_CheckPool", "查询池子"));
    column->addLayout(top);

    auto* list = new QTableWidget(0, 11, page);
    list->setObjectName("HomeBatch_List");
    list->setHorizontalHeaderLabels(
        {"全选", "序号", "买入授权", "卖出授权", "地址", "ETH余额", "主币余额", "token余额", "token占比", "token价值", "交易次数"});
    list->verticalHeader()->hide();
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSortingEnabled(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    list->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {34, 40, 33, 33, 79, 82, 104, 104, 104, 104, 66};
    for (int i = 0; i < 11; ++i) list->setColumnWidth(i, widths[i]);
    list->setColumnHidden(10, true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, list,
                     [list, popup](const QPoint& at) { popup->popup(list->viewport()->mapToGlobal(at)); });
    column->addWidget(list, 1);

    auto* trade = new QGridLayout;
    trade->addWidget(makeDropDown(page, "HomeBatch_BuyModel", {"比例买入", "指定金额"}, "比例买入"), 0, 0);
    trade->addWidget(makeEditableCombo(page, "HomeBatch_BuyPercent", {"10", "20", "50", "100"}, "10"), 0, 1);
    QLineEdit* buyAmount = makeEdit(page, "HomeBatch_BuyAmount", {}, "买入SOL");
    buyAmount->hide();
    trade->addWidget(buyAmount, 0, 2);
    trade->addWidget(makeLabel(page, "HomeBatch_BuySlippageTips", "滑点[买]"), 0, 3);
    trade->addWidget(makeEditableCombo(page, "HomeBatch_BuySlippage", {"5", "10", "20", "50", "100"}, "5"), 0, 4);
    trade->addWidget(makeDropDown(page, "HomeBatch_SellModel", {"比例卖出", "指定数量"}, "比例卖出"), 1, 0);
    trade->addWidget(makeEditableCombo(page, "HomeBatch_SellPercent", {"10", "20", "50", "100"}, "10"), 1, 1);
    QLineEdit* sellAmount = makeEdit(page, "HomeBatch_SellAmount", {}, "Token数量");
    sellAmount->hide();
    trade->addWidget(sellAmount, 1, 2);
    trade->addWidget(makeLabel(page, "HomeBatch_SellSlippageTips", "滑点[卖]"), 1, 3);
    trade->addWidget(makeEditableCombo(page, "HomeBatch_SellSlippage", {"5", "10", "20", "50", "100"}, "5"), 1, 4);
    trade->setColumnStretch(5, 1);
    column->addLayout(trade);
}

}  // namespace ui
