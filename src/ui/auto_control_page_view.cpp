/*
 * Passes the start buttons and the sell mode choice to the automation controller, and carries out
 * the controller's requests on the page. Nearly all access goes through a control name built from
 * the loop and the field. The buttons report checked-state changes rather than clicks, so a change
 * made by code also reaches the controller unless signals are blocked. The two ways of releasing a
 * button differ in exactly that.
 */
#include "ui/auto_control_page_view.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "features/automation/auto_control.hpp"
#include "ui/widgets.hpp"

namespace ui {

using automation::Field;
using automation::Loop;

namespace {

// The returned text is the tail of a control name, so it must match the role strings used when the
// page is built.
const char* role(Field field) {
    switch (field) {
        case Field::Price: return "Price";
        case Field::MinAmount: return "MinAmount";
        case Field::MaxAmount: return "MaxAmount";
        case Field::PercentMin: return "PercentMin";
        case Field::PercentMax: return "PercentMax";
        case Field::TimeMin: return "TimeMin";
        case Field::TimeMax: return "TimeMax";
        case Field::Slippage: return "Slippage";
        case Field::ThreadNum: return "ThreadNum";
        case Field::GasPrice: return "GasPrice";
        case Field::GasLimit: return "GasLimit";
        case Field::Times: return "Times";
        case Field::TotalAmount: return "TotalAmount";
    }
    return "";
}

// Loop::Sell with "Slippage" gives AutoControl_SellSlippage.
QString controlName(Loop loop, const char* role) {
    return QStringLiteral("AutoControl_") + (loop == Loop::Buy ? QStringLiteral("Buy") : QStringLiteral("Sell")) +
           QString::fromLatin1(role);
}

}  // namespace

template <class T>
T* AutoControlPageView::control(const QString& name) const {
    return page_->findChild<T*>(name);
}

AutoControlPageView::AutoControlPageView(QWidget* page, automation::AutoControl& controller)
    : QObject(page), page_(page), controller_(controller) {
    setObjectName("AutoControl_PageView");
    // toggled is used because clicked is not emitted by setChecked(), and releaseStart() counts on
    // setChecked() reaching this handler.
    connect(toggle(Loop::Buy), &QPushButton::toggled, this, [this](bool down) { OnAutoControl_BuyStartClick(down); });
    connect(toggle(Loop::Sell), &QPushButton::toggled, this, [this](bool down) { OnAutoControl_SellStartClick(down); });
    connect(control<QComboBox>("AutoControl_SellMode"), &QComboBox::currentIndexChanged, this,
            [this] { OnAutoControl_SellModeChange(); });
    controller_.setView(this);
}

AutoControlPageView::~AutoControlPageView() {
    // Leaves the controller alone if a different view has been registered since.
    if (controller_.view() == this) controller_.setView(nullptr);
}

void AutoControlPageView::OnAutoControl_BuyStartClick(bool down) { controller_.OnStartToggle(Loop::Buy, down); }
void AutoControlPageView::OnAutoControl_SellStartClick(bool down) { controller_.OnStartToggle(Loop::Sell, down); }
void AutoControlPageView::OnAutoControl_SellModeChange() { controller_.OnAutoControl_SellModeChange(); }

QPushButton* AutoControlPageView::toggle(Loop loop) const { return control<QPushButton>(controlName(loop, "Start")); }

std::string AutoControlPageView::text(Loop loop, Field field) const {
    // Not each field exists on both sides. Loop::Buy with Field::PercentMin asks for
    // AutoControl_BuyPercentMin, which the page doesn't have, and the result is an empty string.
    const QWidget* c = control(controlName(loop, role(field)));
    return c ? ss(controlText(c)) : std::string();
}

int AutoControlPageView::sellMode() const { return control<QComboBox>("AutoControl_SellMode")->currentIndex(); }

void AutoControlPageView::setStartCaption(Loop loop, const std::string& caption) { toggle(loop)->setText(qs(caption)); }

void AutoControlPageView::releaseStart(Loop loop) {
    // Released like a click would: the toggled handler runs the stop sequence.
    if (toggle(loop)->isChecked()) toggle(loop)->setChecked(false);
}

// Puts the button up without telling the controller. The blocker holds back toggled until the end
// of the function, so OnStartToggle isn't called from here. Use releaseStart() when the handler
// has to run.
void AutoControlPageView::resetStart(Loop loop) {
    const QSignalBlocker quiet(toggle(loop));
    toggle(loop)->setChecked(false);
}

// Swaps the quantity pair and the percentage pair, so that one of them is visible at a time.
// Hidden edits keep their text, and it returns when the mode is switched back.
void AutoControlPageView::showSellFields(int mode) {
    // Any mode other than kByQuantity counts as percentage, including the -1 a combo box reports
    // when nothing is selected.
    const bool byQuantity = mode == automation::kByQuantity;
    auto show = [this](Field field, bool visible) {
        auto* edit = control<QLineEdit>(controlName(Loop::Sell, role(field)));
        edit->setVisible(visible);
        if (QLabel* label = editLabel(edit)) label->setVisible(visible);
    };
    show(Field::MinAmount, byQuantity);
    show(Field::MaxAmount, byQuantity);
    show(Field::PercentMin, !byQuantity);
    show(Field::PercentMax, !byQuantity);
}

}  // namespace ui
