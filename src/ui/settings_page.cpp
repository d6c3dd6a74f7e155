/*
 * Lays out the settings page on one grid: chain and endpoint, proxy, main key, address and
 * balance, then the action buttons. Nothing is connected here; the handlers find the controls by
 * object name, so those names must stay in step with them.
 */
#include "ui/pages.hpp"
#include "ui/widgets.hpp"

namespace ui {

void buildSettingsPage(QWidget* page) {
    auto* g = new QGridLayout(page);
    g->setContentsMargins(16, 16, 16, 16);
    g->setHorizontalSpacing(10);
    g->setVerticalSpacing(12);

    QLabel* chainLabel = makeLabel(page, "Label1", "选择链");
    // Starting entries only: showChainConfig replaces them once a chain table is available.
    QComboBox* chain = makeDropDown(page, "Settings_Chain", {"ETH", "BSC"}, "BSC");
    chainLabel->setBuddy(chain);
    g->addWidget(chainLabel, 0, 0);
    g->addWidget(chain, 0, 1, 1, 2);

    // Starts empty and is filled from the selected chain; editable, so an endpoint outside that
    // list can be typed.
    QComboBox* rpc = makeEditableCombo(page, "Settings_RpcAddress", {}, {});
    rpc->setMinimumWidth(360);
    g->addWidget(rpc, 1, 1, 1, 2);
    g->addWidget(makeButton(page, "Settings_TestRpc1", "测试"), 1, 3);
    g->addWidget(makeButton(page, "Settings_TestRpc", "选择最优节点"), 1, 4);

    g->addWidget(makeCheckBox(page, "Settings_UseProxy", {}, false), 2, 0, Qt::AlignRight);
    placeLabeled(g, makeLabeledEdit(page, "Settings_ProxyPort", "代理端口", {}, "Http端口"), 2, 1);

    QLineEdit* key = makeLabeledEdit(page, "Settings_PrivateKey", "输入主钱包私钥");
    key->setEchoMode(QLineEdit::Password);
    key->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // masked with "*"
    // The caption gets a row of its own above the key, which leaves the key the width of three
    // columns.
    g->addWidget(editLabel(key), 3, 1, 1, 2);
    g->addWidget(key, 4, 1, 1, 3);
    g->addWidget(makeButton(page, "Settings_QuerySolAmount", "读取"), 4, 4);

    QLineEdit* address = makeLabeledEdit(page, "Settings_WalletAddress", "主账号", {}, "从主钱包读取");
    // Read-only, since the address is derived from the key and not entered.
    address->setReadOnly(true);
    g->addWidget(editLabel(address), 5, 0, Qt::AlignRight);
    g->addWidget(address, 5, 1, 1, 3);
    QLineEdit* amount = makeLabeledEdit(page, "Settings_WalletAmount", "余额", "0");
    amount->setReadOnly(true);
    g->addWidget(editLabel(amount), 6, 0, Qt::AlignRight);
    g->addWidget(amount, 6, 1, 1, 3);

    g->addWidget(makeButton(page, "Settings_Save", "保存"), 7, 1);
    g->addWidget(makeButton(page, "Settings_ClearLog", "清空日志"), 7, 2);
    // The main key's optional password (set or change; remove).
    g->addWidget(makeButton(page, "Settings_SetPassword", "设置密码"), 7, 3);
    g->addWidget(makeButton(page, "Settings_ClearPassword", "清除密码"), 7, 4);
    // Row 8 and column 5 hold no controls; they take up the spare space and keep the form at the
    // top left when the window grows.
    g->setRowStretch(8, 1);
    g->setColumnStretch(5, 1);
}

}  // namespace ui
