/*
 * Turns clicks on the page's buttons into airdrop controller calls, and lets the controller read
 * and write the page's fields through the view methods. Controls are looked up by object name at
 * the moment of use, so the names here must equal those given when the page was laid out. The
 * constructor needs a finished page, because it looks up the buttons once to connect them. It then
 * registers itself as the controller's view, and the destructor withdraws that registration.
 */
#include "ui/airdrop_page_view.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/readiness.hpp"
#include "ui/file_picker.hpp"
#include "ui/tool_page_support.hpp"
#include "ui/widgets.hpp"

namespace ui {

namespace {

// The switch has no default label, so a compiler that checks enum switches can report a new Input
// without a name here.
const char* inputName(airdrop::Input input) {
    switch (input) {
        case airdrop::Input::Token: return "Airdrop_Token";
        case airdrop::Input::MinAmount: return "Airdrop_MinAmount";
        case airdrop::Input::MaxAmount: return "Airdrop_MaxAmount";
        case airdrop::Input::Gas: return "Airdrop_Gas";
    }
    return "";
}

const char* outputName(airdrop::Output output) {
    switch (output) {
        case airdrop::Output::Symbol: return "Airdrop_Symbol";
        case airdrop::Output::EthBalance: return "Airdrop_EthBalance";
        case airdrop::Output::TokenBalance: return "Airdrop_TokenBalance";
        case airdrop::Output::Decimal: return "Airdrop_Decimal";
        case airdrop::Output::TotalTransferAmount: return "Airdrop_TotalTransferAmount";
        case airdrop::Output::Count: return "Airdrop_Count";
    }
    return "";
}

}  // namespace

// With the default QWidget type the lookup accepts a line edit or a combo box alike, which text()
// and setText() rely on: the token is a combo, the amounts are line edits.
template <class T>
T* AirdropPageView::control(const char* name) const {
    return page_->findChild<T*>(QString::fromLatin1(name));
}

AirdropPageView::AirdropPageView(QWidget* page, airdrop::Airdrop& controller)
    : QObject(page), page_(page), controller_(controller) {
    setObjectName("Airdrop_PageView");
    const std::pair<const char*, void (AirdropPageView::*)()> buttons[] = {
        {"Airdrop_Query", &AirdropPageView::OnAirdrop_QueryClick},
        {"Airdrop_Improt", &AirdropPageView::OnAirdrop_ImprotClick},
        {"Airdrop_ImprotFromBatch", &AirdropPageView::OnAirdrop_ImprotFromBatchClick},
        {"Airdrop_Clear", &AirdropPageView::OnAirdrop_ClearClick},
        {"Airdrop_RandomAmount", &AirdropPageView::OnAirdrop_RandomAmountClick},
        {"Airdrop_Confirm", &AirdropPageView::OnAirdrop_ConfirmClick},
    };
    // A name without a matching button is skipped. The lambda takes its own copy of the member
    // pointer, since the table is gone once the constructor returns.
    for (const auto& [name, handler] : buttons)
        if (auto* b = control<QPushButton>(name))
            connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
    controller_.setView(this);
}

AirdropPageView::~AirdropPageView() {
    // The controller may already have been given another view, and that registration must survive
    // the end of this one.
    if (controller_.view() == this) controller_.setView(nullptr);
}

// ---- handlers

void AirdropPageView::OnAirdrop_QueryClick() {
    if (!app::CheckInit()) return;
    runWithButtonDisabled(control<QPushButton>("Airdrop_Query"), [this] { controller_.Query(); });
}

void AirdropPageView::OnAirdrop_ImprotClick() { controller_.ImportFile(); }
void AirdropPageView::OnAirdrop_ImprotFromBatchClick() { controller_.LoadFromBatch(); }
// Empties the receiver list without going through the controller, so the total and count fields
// keep their text.
void AirdropPageView::OnAirdrop_ClearClick() { control<QPlainTextEdit>("Airdrop_List")->clear(); }
void AirdropPageView::OnAirdrop_RandomAmountClick() { controller_.Random(); }

void AirdropPageView::OnAirdrop_ConfirmClick() {
    if (!app::CheckInit()) return;
    runWithButtonDisabled(control<QPushButton>("Airdrop_Confirm"), [this] { controller_.Start(); });
}

// ---- airdrop::AirdropView

std::string AirdropPageView::text(airdrop::Input input) const { return ss(controlText(control(inputName(input)))); }

void AirdropPageView::setText(airdrop::Output output, const std::string& text) {
    setControlText(control(outputName(output)), qs(text));
}

// The index follows the page's item order: 0 is 普通模式 and 1 is 捆绑模式, so reordering the items
// changes what the controller receives.
int AirdropPageView::modeIndex() const { return control<QComboBox>("Airdrop_Mode")->currentIndex(); }

std::vector<std::string> AirdropPageView::listLines() const {
    return memoLines(control<QPlainTextEdit>("Airdrop_List"));
}

void AirdropPageView::setListLines(const std::vector<std::string>& lines) {
    setMemoLines(control<QPlainTextEdit>("Airdrop_List"), lines);
}

std::optional<std::string> AirdropPageView::chooseImportFile() { return chooseToolFile(page_, FileUse::Addresses); }

}  // namespace ui
