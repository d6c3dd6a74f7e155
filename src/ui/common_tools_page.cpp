/*
 * Builds the tabs for creating wallets, airdropping tokens and collecting them. Each tab builder
 * places named controls in a grid and creates its page view last, because the view finds those
 * controls by name. The chain follower is registered before any tab exists, and looks up its
 * widgets when a chain is set. Renaming a control therefore affects the views and the follower as
 * well as the layout.
 */
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "features/wallet_tools/new_wallet.hpp"
#include "ui/airdrop_page_view.hpp"
#include "ui/centralize_page_view.hpp"
#include "ui/chain_model.hpp"
#include "ui/new_wallet_page_view.hpp"
#include "ui/pages.hpp"
#include "ui/tool_page_support.hpp"
#include "ui/widgets.hpp"

namespace ui {

namespace {

// A combo box with a caption label named "<name>_Label" at (row, column), the combo right of it.
QComboBox* placeCombo(QGridLayout* grid, QComboBox* combo, const QString& label, int row, int column) {
    auto* l = new QLabel(label, combo->parentWidget());
    // The suffix is relied on elsewhere: the shortfall caption of the collection tab is hidden and
    // shown through a lookup of this name.
    l->setObjectName(combo->objectName() + QStringLiteral("_Label"));
    l->setBuddy(combo);
    grid->addWidget(l, row, column);
    grid->addWidget(combo, row, column + 1);
    return combo;
}

// Returns the same edit so that the call can be nested inside placeLabeled(). The user can't type
// into it, but code can still set its text.
QLineEdit* readOnly(QLineEdit* e) {
    e->setReadOnly(true);
    return e;
}

// The form uses columns 0 and 1, and the result table takes column 2 over the full height.
void buildNewWallet(QWidget* page) {
    auto* g = new QGridLayout(page);
    g->addWidget(makeDropDown(page, "NewWallet_Mode", {"普通钱包", "靓号钱包"}, "普通钱包"), 0, 0, 1, 2);
    placeLabeled(g, makeLabeledEdit(page, "NewWallet_Num", "生成数量", "1", "钱包数量"), 1, 0);
    QGroupBox* pretty = makeGroup(page, "GroupBox_PrettySettings", "靓号生成配置");
    auto* pg = new QGridLayout(pretty);
    pg->addWidget(makeCheckBox(pretty, "NewWallet_CaseSensitive", "区分大小写", true), 0, 0, 1, 2);
    placeLabeled(pg, makeLabeledEdit(pretty, "NewWallet_Prefix", "前缀", {}, "可选"), 1, 0);
    placeLabeled(pg, makeLabeledEdit(pretty, "NewWallet_Suffix", "后缀", {}, "可选"), 2, 0);
    placeLabeled(pg, makeLabeledEdit(pretty, "NewWallet_ThreadCount", "线程数", "50", "必填"), 3, 0);
    // The mode box starts at 普通钱包, so the 靓号 settings start disabled. Disabling the group box also
    // disables the controls inside it.
    pretty->setEnabled(false);
    g->addWidget(pretty, 2, 0, 1, 2);
    g->addWidget(makeToggleButton(page, "NewWallet_Start", "开始生成"), 3, 0, 1, 2);
    auto* progress = new QLabel(page);
    progress->setObjectName("NewWallet_Progress");
    progress->setWordWrap(true);
    g->addWidget(progress, 4, 0, 1, 2);
    // Seven buttons take rows 5 to 11, which leaves row at 12 for the stretch. The table then
    // spans row + 1, or 13 rows, to reach from the top to the stretch row.
    int row = 5;
    for (auto [name, caption] :
         {std::pair{"NewWallet_CopyAll", "复制全部"}, std::pair{"NewWallet_CopyAddress", "复制地址"},
          std::pair{"NewWallet_CopyPrivateKeys", "复制私钥"}, std::pair{"NewWallet_Save", "保存"},
          std::pair{"NewWallet_SaveEncrypted", "保存加密"}, std::pair{"NewWallet_ExportKeystore", "导出密钥文件"},
          std::pair{"NewWallet_Clear", "清空"}})
        g->addWidget(makeButton(page, name, QString::fromUtf8(caption)), row++, 0, 1, 2);
    g->setRowStretch(row, 1);

    auto* list = new QTableWidget(0, 2, page);
    list->setObjectName("NewWallet_List");
    list->setHorizontalHeaderLabels({"地址", "私钥"});
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The address column gets a starting width of 300 below, and the last column takes whatever
    // width remains.
    list->horizontalHeader()->setStretchLastSection(true);
    list->verticalHeader()->hide();
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With sorting enabled, a QTableWidget may move a row as soon as one of its cells is set, so
    // filling the remaining cells by row number would hit the wrong row.
    list->setSortingEnabled(false);
    list->horizontalHeader()->setSectionsClickable(false);
    list->setColumnWidth(0, 300);
    g->addWidget(list, 0, 2, row + 1, 1);
    g->setColumnStretch(2, 1);

    new NewWalletPageView(page, tools::NewWallet::shared());
}

void buildAirdrop(QWidget* page) {
    auto* g = new QGridLayout(page);
    // The box starts empty and is filled with the chain's token addresses by followChain().
    placeCombo(g, makeEditableCombo(page, "Airdrop_Token", {}, {}), "空投合约", 0, 0);
    g->addWidget(makeButton(page, "Airdrop_Query", "查询"), 0, 2);
    placeLabeled(g, readOnly(makeLabeledEdit(page, "Airdrop_Symbol", "符号", "0")), 1, 0);
    placeLabeled(g, makeLabeledEdit(page, "Airdrop_EthBalance", "ETH余额", "0"), 2, 0);
    placeLabeled(g, makeLabeledEdit(page, "Airdrop_TokenBalance", "Token余额", "0"), 3, 0);
    placeLabeled(g, readOnly(makeLabeledEdit(page, "Airdrop_Decimal", "位数", "0")), 4, 0);
    placeLabeled(g, makeLabeledEdit(page, "Airdrop_MinAmount", "空投最小数量", "0.0001", "最小数量"), 5, 0);
    placeLabeled(g, makeLabeledEdit(page, "Airdrop_MaxAmount", "空投最大数量", "0.0001", "最小数量"), 6, 0);
    g->addWidget(makeButton(page, "Airdrop_RandomAmount", "随机"), 6, 2);
    placeLabeled(g, readOnly(makeLabeledEdit(page, "Airdrop_TotalTransferAmount", "空投合计")), 7, 0);
    placeLabeled(g, readOnly(makeLabeledEdit(page, "Airdrop_Count", "地址数量")), 8, 0);
    placeCombo(g, makeEditableCombo(page, "Airdrop_Gas", {"自动", "1", "2", "10"}, "自动"), "Gas(gwei)", 9, 0);
    // The view reports this choice as an index, so the order of the items is part of the contract
    // with the controller. The tab starts at 捆绑模式.
    placeCombo(g, makeDropDown(page, "Airdrop_Mode", {"普通模式", "捆绑模式"}, "捆绑模式"), "交易模式", 10, 0);
    g->addWidget(makeButton(page, "Airdrop_Confirm", "确定空投"), 11, 0, 1, 3);
    g->setRowStretch(12, 1);

    // Created without a parent. The grid takes ownership when addLayout() is called further down.
    auto* side = new QVBoxLayout;
    // One receiver a line, never wrapped inside an address or an amount.
    QPlainTextEdit* receivers = makeMemo(page, "Airdrop_List", "空投地址，一行一个");
    receivers->setLineWrapMode(QPlainTextEdit::NoWrap);
    side->addWidget(receivers, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(page, "Airdrop_Improt", "从文件导入"));
    buttons->addWidget(makeButton(page, "Airdrop_ImprotFromBatch", "从主页添加"));
    buttons->addWidget(makeButton(page, "Airdrop_Clear", "清空列表"));
    side->addLayout(buttons);
    // Column 3 is used because column 2 holds the query and random buttons. The fields take rows 0
    // to 11 and the stretch is row 12, hence the span of 13.
    g->addLayout(side, 0, 3, 13, 1);
    g->setColumnStretch(3, 1);

    airdrop::Airdrop& controller = airdrop::Airdrop::shared();
    // Set before the view is created, so the controller has its source of home page rows by the
    // time a button can be pressed.
    controller.setHomeRows(checkedHomeRows);
    // The tab owns the view as its parent and deletes it, while the controller is shared and
    // outlives the tab.
    new AirdropPageView(page, controller);
}

void buildCentralize(QWidget* page) {
    auto* g = new QGridLayout(page);
    placeCombo(g, makeEditableCombo(page, "Centralize_Token", {}, {}), "合约", 0, 0);
    placeCombo(g, makeEditableCombo(page, "Centralize_ToAddr", {}, {}), "归集到", 1, 0);
    g->addWidget(makeButton(page, "Centralize_Query", "查询余额"), 2, 0, 1, 2);
    placeLabeled(g, makeLabeledEdit(page, "Centralize_Symbol", "Token符号", "0"), 3, 0);
    placeLabeled(g, makeLabeledEdit(page, "Centralize_TokenBalance", "Token余额", "0"), 4, 0);
    placeLabeled(g, makeLabeledEdit(page, "Centralize_SolBalance", "ETH余额", "0"), 5, 0);
    // The order of the four items matters, because the view compares the index with the
    // controller's mode constants.
    placeCombo(g, makeDropDown(page, "Centralize_Mode", {"全部", "指定金额", "随机金额", "保留指定金额"}, "全部"),
               "归集模式", 6, 0);
    int row = 7;
    for (auto [name, label] : {std::pair{"Centralize_Amount", "金额"}, std::pair{"Centralize_MinAmount", "最小金额"},
                               std::pair{"Centralize_MaxAmount", "最大金额"}}) {
        QLineEdit* e = makeLabeledEdit(page, name, QString::fromUtf8(label));
        placeLabeled(g, e, row++, 0);
        // The tab opens on 全部, which needs no amounts. The view isn't connected yet, so the
        // builder has to hide these fields and their captions itself. A grid gives no height to a
        // row whose widgets are all hidden, so no gap is left.
        e->hide();
        editLabel(e)->hide();
    }
    QComboBox* shortfall =
        placeCombo(g, makeDropDown(page, "Centralize_AmountNotEnoughModel", {"归集全部", "跳过"}, "归集全部"),
                   "余额不足时", row++, 0);
    shortfall->hide();
    page->findChild<QLabel*>("Centralize_AmountNotEnoughModel_Label")->hide();
    // The three amount edits took rows 7 to 9 and the shortfall box row 10, so this button is on
    // row 11. The remaining fields run to row 16, and row ends at 17 for the stretch.
    g->addWidget(makeButton(page, "Centralize_CreateAmount", "生成金额"), row++, 0, 1, 2);
    placeLabeled(g, makeLabeledEdit(page, "Centralize_TotalAmount", "归集合计"), row++, 0);
    placeLabeled(g, makeLabeledEdit(page, "Centralize_Count", "地址数量"), row++, 0);
    placeCombo(g, makeEditableCombo(page, "Centralize_Gas", {"自动", "1", "2", "10"}, "自动"), "Gas(gwei)", row++, 0);
    placeLabeled(g, makeLabeledEdit(page, "Centralize_Remark", "备注"), row++, 0);
    g->addWidget(makeButton(page, "Centralize_Confirm", "确定归集"), row++, 0, 1, 2);
    g->setRowStretch(row, 1);

    auto* side = new QVBoxLayout;
    QPlainTextEdit* list = makeMemo(page, "Centralize_List");
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Since lines aren't wrapped, long entries are reached by scrolling sideways. Both bars stay
    // visible, so the text area doesn't change size as lines come and go.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    side->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(makeButton(page, "Centralize_Import", "从文件导入"));
    buttons->addWidget(makeButton(page, "Centralize_ImprotFromBatch", "从主页导入"));
    buttons->addWidget(makeButton(page, "Centralize_Clear", "清空列表"));
    side->addLayout(buttons);
    // With row at 17, the span of 18 covers the form and its stretch row.
    g->addLayout(side, 0, 2, row + 1, 1);
    g->setColumnStretch(2, 1);

    centralize::Centralize& controller = centralize::Centralize::shared();
    controller.setHomeRows(checkedHomeRows);
    new CentralizePageView(page, controller);
}

}  // namespace

// The token boxes of the airdrop and the collection list the chain's base tokens; the airdrop's
// native balance is labelled with the chain's coin.
void followChain(QWidget* page, ChainModel& chains) {
    chains.follow(page, [page](const app::ChainInfo& chain) {
        // A chain without tokens leaves both boxes as they are, including entries from the chain
        // before it. The coin caption below is outside this condition and is still updated.
        if (!chain.Tokens.empty()) {
            QStringList addresses;
            for (const auto& t : chain.Tokens) addresses << qs(t.Addr.checksum());
            for (const char* name : {"Airdrop_Token", "Centralize_Token"}) {
                if (auto* combo = page->findChild<QComboBox*>(QString::fromLatin1(name))) {
                    // Clearing an editable combo also removes typed text, so an address entered by
                    // hand is replaced by the new chain's first token.
                    combo->clear();
                    combo->addItems(addresses);
                    combo->setCurrentIndex(0);
                }
            }
        }
        if (QLabel* l = editLabel(page->findChild<QLineEdit*>(QStringLiteral("Airdrop_EthBalance"))))
            l->setText(qs(chain.WETH.Name));
    });
}

void buildCommonToolsPage(QWidget* page, PageLinks links) {
    // The page is the owner of the subscription, so the model drops the callback once the page is
    // destroyed.
    followChain(page, links.chains);
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName("PageControl3");
    // The tab widget has a fixed position and size and isn't in a layout, so it doesn't grow with
    // the page.
    tabs->setGeometry(0, 8, 776, 560);
    const std::tuple<const char*, const char*, void (*)(QWidget*)> pages[] = {
        {"TabSheet_NewWallet", "创建钱包", buildNewWallet},
        {"TabSheet_Airdrop", "批量空投", buildAirdrop},
        {"TabSheet_Centralize", "批量归集", buildCentralize},
    };
    // Each sheet is built while it has no parent, and addTab() then takes it over. A builder can
    // therefore find widgets within its own sheet but not in the page around it. Lookups from the
    // page reach the controls afterwards, because findChild() searches all levels.
    for (const auto& [name, caption, build] : pages) {
        auto* sheet = new QWidget;
        sheet->setObjectName(name);
        build(sheet);
        tabs->addTab(sheet, QString::fromUtf8(caption));
    }
    tabs->setCurrentIndex(2);  // opens on 批量归集
}

}  // namespace ui
