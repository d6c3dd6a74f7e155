#include "ui/file_picker.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace ui {

namespace {
// Touched on the UI thread only, as every dialog is.
QString& lastFolder() {
    static QString folder;
    return folder;
}
}  // namespace

FilePicker filePicker(FileUse use) {
    // A filter is its caption and its patterns; the patterns are file names, not words.
    const QString any = QStringLiteral("* (*)");
    const QString text = QStringLiteral("文本文件") + QStringLiteral(" (*.txt)");
    switch (use) {
        case FileUse::Picture:
            return {QStringLiteral("选择图片"),
                    {QStringLiteral("图片") + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.webp)")}};
        case FileUse::Addresses: return {QStringLiteral("打开地址文件"), {text, any}};
        case FileUse::Keys: break;
    }
    // Encrypted wallet sets and keystore files are JSON (geth names its keystores without an
    // extension: they show under "*").
    return {QStringLiteral("打开账号文件"),
            {text, QStringLiteral("账号文件") + QStringLiteral(" (*.sol)"),
             QStringLiteral("加密钱包文件") + QStringLiteral(" (*.json)"), any}};
}

void dressFileDialog(QFileDialog* dialog, FileUse use) {
    const FilePicker picker = filePicker(use);
    dialog->setWindowTitle(picker.title);
    dialog->setNameFilters(picker.filters);
    dialog->selectNameFilter(picker.filters.front());
    dialog->setDirectory(lastFolder().isEmpty() ? QDir::homePath() : lastFolder());
}

std::optional<std::string> pickFile(QWidget* page, const std::function<QString()>& chooser, FileUse use) {
    auto* dialog = page->window()->findChild<QFileDialog*>(QStringLiteral("ImportFile"));
    if (dialog) dressFileDialog(dialog, use);
    QString path;
    if (chooser) {
        path = chooser();
    } else {
        if (!dialog) return std::nullopt;
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
        path = dialog->selectedFiles().front();
    }
    if (path.isEmpty()) return std::nullopt;
    lastFolder() = QFileInfo(path).absolutePath();
    return path.toStdString();
}

void forgetLastPickedFolder() { lastFolder().clear(); }

}  // namespace ui
