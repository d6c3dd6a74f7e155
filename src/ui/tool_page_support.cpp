/*
 * Carries data between the tool pages' widgets and the code below them: memo text to lines and
 * back, checked home accounts to tool rows, a file dialog to a path. The file chooser is
 * process-wide state read at each choice, so replacing it affects every page that uses
 * chooseToolFile.
 */
#include "ui/tool_page_support.hpp"
#include "ui/file_picker.hpp"
#include "ui/widgets.hpp"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "app/background.hpp"
#include "app/ui_thread.hpp"
#include "features/home/home_batch.hpp"
#include "features/wallet_tools/wallet_lists.hpp"

namespace ui {

namespace {
std::function<QString()>& toolChooser() {
    static std::function<QString()> chooser;
    return chooser;
}
}  // namespace

void setToolFileChooser(std::function<QString()> chooser) { toolChooser() = std::move(chooser); }

std::optional<std::string> chooseToolFile(QWidget* page) { return chooseImportFile(page, toolChooser()); }

std::optional<std::string> chooseToolFile(QWidget* page, FileUse use) { return pickFile(page, toolChooser(), use); }

// The button may be destroyed while work runs; the QPointer then turns null and the enabling is
// skipped. Widgets belong to the UI thread, hence UiThread::sync around both the check and the
// call.
void runWithButtonDisabled(QPushButton* button, std::function<void()> work) {
    button->setEnabled(false);
    app::runInBackground([b = QPointer<QPushButton>(button), work = std::move(work)] {
        work();
        app::UiThread::sync([&] {
            if (b) b->setEnabled(true);
        });
    });
}

std::vector<std::string> memoLines(const QPlainTextEdit* memo) {
    return tools::memoLines(memo->toPlainText().toStdString());
}

void setMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    memo->setPlainText(QString::fromStdString(text));
}

std::vector<tools::HomeRow> checkedHomeRows() {
    std::vector<tools::HomeRow> rows;
    for (home::Account& a : home::HomeBatch::shared().accounts().checkedAccounts())
        rows.push_back(tools::HomeRow{std::move(a.AddressText), std::move(a.Key)});
    return rows;
}

}  // namespace ui
