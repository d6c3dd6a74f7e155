#pragma once
// What the airdrop and collection pages share: the key-file dialog, buttons whose work runs in
// the background while they are disabled, the memo's lines, and the checked rows of the home list.
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "features/wallet_tools/tool_support.hpp"

class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace ui {

// The open-file dialog ImportFile of the window holding `page`; the chosen path, or nothing.
std::optional<std::string> chooseToolFile(QWidget* page);
// Replaces the dialog (tests): returns the chosen path, or an empty text to cancel.
void setToolFileChooser(std::function<QString()> chooser);

// Disables the button, runs work on a background task and enables the button when it ends.
void runWithButtonDisabled(QPushButton* button, std::function<void()> work);

std::vector<std::string> memoLines(const QPlainTextEdit* memo);
void setMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines);

// The checked rows of the home list, top to bottom, with the keys of the wallets it holds. The one
// place where the tools read the home page.
std::vector<tools::HomeRow> checkedHomeRows();

}  // namespace ui
