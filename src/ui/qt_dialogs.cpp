#include "ui/qt_dialogs.hpp"

#include <QApplication>
#include <QMessageBox>

namespace ui {

void QtDialogs::message(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool QtDialogs::askYesNo(const std::string& text) {
    return QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationName(),
                                QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace ui
