#pragma once
// The open-file dialog ImportFile as each use shows it: its own title, its own kind of file first
// among the filters, and the folder of the last file picked in this run (the home folder, where
// the wallet generator writes its files, before the first pick).
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace ui {

// What a file is picked for.
enum class FileUse { Keys, Addresses, Picture };

struct FilePicker {
    QString title;
    QStringList filters;  // the first one is selected when the dialog opens
};

FilePicker filePicker(FileUse use);

// Gives the dialog the title and filters of `use` and opens it in the last folder.
void dressFileDialog(QFileDialog* dialog, FileUse use);

// The file picked for `use` through the ImportFile dialog of the window holding `page`, or
// through `chooser` when tests set one (the dialog is dressed all the same). The folder of a
// picked file is where the next pick starts, whatever its use. Nothing when cancelled.
std::optional<std::string> pickFile(QWidget* page, const std::function<QString()>& chooser, FileUse use);

// pickFile with the tool pages' chooser (see setToolFileChooser).
std::optional<std::string> chooseToolFile(QWidget* page, FileUse use);

// Forgets the last folder (tests).
void forgetLastPickedFolder();

}  // namespace ui
