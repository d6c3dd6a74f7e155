/*
 * Connects the wallet generator page's widgets with tools::NewWallet in both directions. Button
 * clicks, the mode box, the start toggle and a one-second timer become controller calls; through
 * the view interface the controller reads the inputs and changes the list, the start caption, the
 * progress text and the clipboard. Widgets are found by object name, so the page must already hold
 * its named controls when the constructor runs. The table widget itself holds the rows that
 * rowKeyText reads back.
 */
#include "ui/new_wallet_page_view.hpp"

#include <functional>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "features/wallet_tools/new_wallet.hpp"
#include "ui/widgets.hpp"

namespace ui {

template <class T>
T* NewWalletPageView::control(const char* name) const {
    // Searches the whole widget tree below the page and gives null when the name or the type does
    // not match. The callers here use the result unchecked, so renaming a control on the page
    // means renaming it here too.
    return page_->findChild<T*>(QString::fromLatin1(name));
}

NewWalletPageView::NewWalletPageView(QWidget* page, tools::NewWallet& controller)
    : QObject(page), page_(page), controller_(controller) {
    setObjectName("NewWallet_PageView");
    list_ = control<QTableWidget>("NewWallet_List");
    start_ = control<QPushButton>("NewWallet_Start");

    connect(control<QComboBox>("NewWallet_Mode"), &QComboBox::currentIndexChanged, this,
            [this] { OnNewWallet_ModeChange(); });
    // toggled rather than clicked: it also fires when code changes the button's state, which
    // releaseStart relies on to stop a run.
    connect(start_, &QPushButton::toggled, this, [this](bool down) { OnNewWallet_StartChange(down); });
    // Buttons that do no more than call one controller method. The loop below copies each member
    // pointer into its lambda, because this array is gone once the constructor returns.
    const std::pair<const char*, void (tools::NewWallet::*)()> clicks[] = {
        {"NewWallet_Save", &tools::NewWallet::Save},
        {"NewWallet_SaveEncrypted", &tools::NewWallet::SaveEncrypted},
        {"NewWallet_ExportKeystore", &tools::NewWallet::ExportKeystore},
        {"NewWallet_CopyAll", &tools::NewWallet::CopyAll},
        {"NewWallet_CopyAddress", &tools::NewWallet::CopyAddress},
        {"NewWallet_CopyPrivateKeys", &tools::NewWallet::CopyPrivateKeys},
        {"NewWallet_Clear", &tools::NewWallet::Clear},
    };
    // std::invoke rather than (controller_.*h)(): GCC 12's UndefinedBehaviorSanitizer reports the
    // member-pointer call through a captured this as a call on a null pointer.
    for (const auto& [name, handler] : clicks)
        connect(control<QPushButton>(name), &QPushButton::clicked, this,
                [this, h = handler] { std::invoke(h, controller_); });
    // Ticks for as long as the view lives, whether or not a run is going on; as a child of the
    // view it ends with it.
    auto* progressClock = new QTimer(this);
    connect(progressClock, &QTimer::timeout, this, [this] { controller_.OnProgressTimer(); });
    progressClock->start(1000);
    // Attached last, when list_, start_ and the connections are ready for calls from the
    // controller.
    controller_.setView(this);
}

NewWalletPageView::~NewWalletPageView() {
    // Detaches only if the controller still points here, so a view attached in the meantime stays
    // in place.
    if (controller_.view() == this) controller_.setView(nullptr);
}

void NewWalletPageView::OnNewWallet_ModeChange() { controller_.OnModeChange(); }

void NewWalletPageView::OnNewWallet_StartChange(bool down) {
    if (down) controller_.Start();
    else controller_.StopCreate();
}

// A snapshot of the page at the time of the call. The count and the thread number are passed on as
// typed text, not parsed here.
tools::NewWalletInputs NewWalletPageView::inputs() const {
    tools::NewWalletInputs in;
    in.mode = control<QComboBox>("NewWallet_Mode")->currentIndex();
    in.num = ss(control<QLineEdit>("NewWallet_Num")->text());
    in.prefix = ss(control<QLineEdit>("NewWallet_Prefix")->text());
    in.suffix = ss(control<QLineEdit>("NewWallet_Suffix")->text());
    in.threadCount = ss(control<QLineEdit>("NewWallet_ThreadCount")->text());
    in.caseSensitive = control<QCheckBox>("NewWallet_CaseSensitive")->isChecked();
    return in;
}

void NewWalletPageView::setPrettySettingsEnabled(bool enabled) {
    control<QGroupBox>("GroupBox_PrettySettings")->setEnabled(enabled);
}

void NewWalletPageView::setStartCaption(const std::string& caption) { start_->setText(qs(caption)); }

void NewWalletPageView::releaseStart() {
    // Released like a click would: the toggled handler runs and stops the run.
    if (start_->isChecked()) start_->setChecked(false);
}

int NewWalletPageView::rowCount() const { return list_->rowCount(); }

// Reads column 1, where appendRow puts the key. A missing row or cell gives an empty string.
std::string NewWalletPageView::rowKeyText(int row) const {
    const QTableWidgetItem* key = list_->item(row, 1);
    return key ? ss(key->text()) : std::string();
}

// The row has to exist before its cells are set; the table then owns the items. The address goes
// to column 0 and the key to column 1.
void NewWalletPageView::appendRow(const std::string& address, const std::string& key) {
    const int row = list_->rowCount();
    list_->insertRow(row);
    for (auto [column, text] : {std::pair{0, &address}, std::pair{1, &key}}) {
        auto* item = new QTableWidgetItem(qs(*text));
        item->setTextAlignment(Qt::AlignCenter);
        list_->setItem(row, column, item);
    }
}

void NewWalletPageView::clearRows() { list_->setRowCount(0); }

eth::Result<void> NewWalletPageView::setClipboardText(const std::string& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return eth::fail("no clipboard");
    clipboard->setText(qs(text));
    // Setting the text reports no failure, so it is read back and compared to find out whether it
    // arrived.
    if (clipboard->text() != qs(text)) return eth::fail("the clipboard did not take the text");
    return {};
}

void NewWalletPageView::setProgressText(const std::string& text) {
    control<QLabel>("NewWallet_Progress")->setText(qs(text));
}

}  // namespace ui
