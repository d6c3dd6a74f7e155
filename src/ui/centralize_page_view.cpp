/*
 * Connects the collection page to its controller: buttons start controller work, and the
 * controller reads inputs and writes results through the view methods. Controls are found by
 * object name when needed, so the page must be fully built before this object is created. The view
 * also follows the main wallet and keeps the target address box in step with it. Both the wallet
 * subscription and the controller registration refer to this object, and the destructor ends them.
 */
#include "ui/centralize_page_view.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/main_wallet_model.hpp"
#include "app/readiness.hpp"
#include "ui/tool_page_support.hpp"
#include "ui/widgets.hpp"

namespace ui {

namespace {

// These names must equal the ones used when the page is laid out. Token, ToAddr and Gas are combo
// boxes and the others are line edits, which is why text() looks them up as plain widgets.
const char* inputName(centralize::Input input) {
    switch (input) {
        case centralize::Input::Token: return "Centralize_Token";
        case centralize::Input::ToAddr: return "Centralize_ToAddr";
        case centralize::Input::Amount: return "Centralize_Amount";
        case centralize::Input::MinAmount: return "Centralize_MinAmount";
        case centralize::Input::MaxAmount: return "Centralize_MaxAmount";
        case centralize::Input::Gas: return "Centralize_Gas";
        case centralize::Input::Remark: return "Centralize_Remark";
    }
    return "";
}

const char* outputName(centralize::Output output) {
    switch (output) {
        case centralize::Output::Symbol: return "Centralize_Symbol";
        case centralize::Output::TokenBalance: return "Centralize_TokenBalance";
        // The page captions this field ETH余额, so the control's name is no guide to the coin shown.
        case centralize::Output::SolBalance: return "Centralize_SolBalance";
        case centralize::Output::TotalAmount: return "Centralize_TotalAmount";
        case centralize::Output::Count: return "Centralize_Count";
    }
    return "";
}

}  // namespace

template <class T>
T* CentralizePageView::control(const char* name) const {
    return page_->findChild<T*>(QString::fromLatin1(name));
}

CentralizePageView::CentralizePageView(QWidget* page, centralize::Centralize& controller)
    : QObject(page), page_(page), controller_(controller) {
    setObjectName("Centralize_PageView");
    const std::pair<const char*, void (CentralizePageView::*)()> buttons[] = {
        {"Centralize_Query", &CentralizePageView::OnCentralize_QueryClick},
        {"Centralize_CreateAmount", &CentralizePageView::OnCentralize_CreateAmountClick},
        {"Centralize_Confirm", &CentralizePageView::OnCentralize_ConfirmClick},
        {"Centralize_Import", &CentralizePageView::OnCentralize_ImportClick},
        {"Centralize_ImprotFromBatch", &CentralizePageView::OnCentralize_ImprotFromBatchClick},
        {"Centralize_Clear", &CentralizePageView::OnCentralize_ClearClick},
    };
    // Buttons that aren't found are passed over. Each lambda keeps a copy of its member pointer,
    // because the table is local to the constructor.
    for (const auto& [name, handler] : buttons)
        if (auto* b = control<QPushButton>(name))
            connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
    // Reacts to later changes alone. The initial visibility is set by the page builder, which runs
    // before this connection exists.
    connect(control<QComboBox>("Centralize_Mode"), &QComboBox::currentIndexChanged, this,
            [this] { OnCentralize_ModeChange(); });
    // 归集到 offers the main wallet each time the settings page reads it.
    mainWalletFollow_ = app::mainWalletModel().follow([this](const std::string& address) {
        auto* target = control<QComboBox>("Centralize_ToAddr");
        // Clearing first makes the new address the sole entry. An earlier address, or one typed by
        // the user, is dropped at each notification.
        target->clear();
        target->addItem(QString::fromStdString(address));
        target->setCurrentIndex(0);
    });
    controller_.setView(this);
}

CentralizePageView::~CentralizePageView() {
    // The callback captures this and was registered without an owner object, so the subscription
    // has to be ended by its id. Otherwise the model would keep a callback into a destroyed view.
    app::mainWalletModel().unfollow(mainWalletFollow_);
    // A view registered later stays in place.
    if (controller_.view() == this) controller_.setView(nullptr);
}

// ---- handlers

void CentralizePageView::OnCentralize_QueryClick() {
    if (!app::CheckInit()) return;
    // The accounts are collected before the query is handed over, and moved into the lambda. The
    // query therefore works on this set even if the list is edited afterwards.
    std::vector<eth::PrivateKey> wallets = controller_.getAccountFromMemo();
    runWithButtonDisabled(control<QPushButton>("Centralize_Query"),
                          [this, wallets = std::move(wallets)] { controller_.QueryToken(wallets); });
}

void CentralizePageView::OnCentralize_CreateAmountClick() {
    if (app::CheckInit()) controller_.RandomAmount();
}

void CentralizePageView::OnCentralize_ConfirmClick() {
    if (!app::CheckInit()) return;
    auto* button = control<QPushButton>("Centralize_Confirm");
    // The button is disabled just for the call to Start() itself, not for the transfers it
    // schedules.
    button->setEnabled(false);
    controller_.Start();  // schedules the transfers on their own task
    button->setEnabled(true);
}

void CentralizePageView::OnCentralize_ImportClick() { controller_.ImportFile(); }
void CentralizePageView::OnCentralize_ImprotFromBatchClick() { controller_.LoadFromBatch(); }
void CentralizePageView::OnCentralize_ClearClick() { control<QPlainTextEdit>("Centralize_List")->clear(); }

void CentralizePageView::OnCentralize_ModeChange() {
    const int mode = modeIndex();
    // A mode that is none of the three, such as 全部, leaves both flags false, and everything below
    // is hidden.
    const bool amount = mode == centralize::kFixed || mode == centralize::kKeep;
    const bool range = mode == centralize::kRandom;
    // An edit and its caption are separate widgets, so they are switched together. Otherwise a
    // caption would stay behind with no field.
    auto show = [this](const char* name, bool visible) {
        QLineEdit* e = control<QLineEdit>(name);
        e->setVisible(visible);
        editLabel(e)->setVisible(visible);
    };
    show("Centralize_Amount", amount);
    show("Centralize_MinAmount", range);
    show("Centralize_MaxAmount", range);
    control<QComboBox>("Centralize_AmountNotEnoughModel")->setVisible(amount || range);
    // This caption belongs to a combo box, so it is found by the _Label suffix that the page
    // builder adds to the combo's name, not through editLabel().
    control<QLabel>("Centralize_AmountNotEnoughModel_Label")->setVisible(amount || range);
}

// ---- centralize::CentralizeView

std::string CentralizePageView::text(centralize::Input input) const {
    return ss(controlText(control(inputName(input))));
}

void CentralizePageView::setText(centralize::Output output, const std::string& text) {
    setControlText(control(outputName(output)), qs(text));
}

int CentralizePageView::modeIndex() const { return control<QComboBox>("Centralize_Mode")->currentIndex(); }
// By the page's item order, 0 is 归集全部 and 1 is 跳过. The index can be read even while the box is
// hidden, so it says nothing about whether the choice applies to the current mode.
int CentralizePageView::shortfallIndex() const {
    return control<QComboBox>("Centralize_AmountNotEnoughModel")->currentIndex();
}

std::vector<std::string> CentralizePageView::listLines() const {
    return memoLines(control<QPlainTextEdit>("Centralize_List"));
}

void CentralizePageView::setListLines(const std::vector<std::string>& lines) {
    setMemoLines(control<QPlainTextEdit>("Centralize_List"), lines);
}

std::optional<std::string> CentralizePageView::chooseImportFile() { return chooseToolFile(page_); }

}  // namespace ui
