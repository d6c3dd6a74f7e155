/*
 * Shows the program's modal dialogs over the active window and returns the user's answer. Each
 * call blocks its caller until the box is closed, while the event loop keeps running inside it.
 */
#include "ui/qt_dialogs.hpp"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace ui {

void QtDialogs::message(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

// No is the default button, and any answer other than Yes counts as no.
bool QtDialogs::askYesNo(const std::string& text) {
    return QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationName(),
                                QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::No) == QMessageBox::Yes;
}

std::optional<eth::SecretText> QtDialogs::askPassword(const std::string& text) {
    QInputDialog box(QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationName());
    box.setLabelText(QString::fromStdString(text));
    box.setTextEchoMode(QLineEdit::Password);
    box.setInputMode(QInputDialog::TextInput);
    const bool ok = box.exec() == QDialog::Accepted;
    QString typed = box.textValue();
    box.setTextValue(QString());
    // Stays empty when the box is cancelled; OK with nothing typed gives an empty password
    // instead, so callers can tell the two apart.
    std::optional<eth::SecretText> password;
    if (ok) {
        QByteArray utf8 = typed.toUtf8();
        password.emplace(std::string(utf8.constData(), size_t(utf8.size())));
        // The byte copy is overwritten once the secret text has been built from it.
        utf8.fill('\0');
    }
    typed.fill(QChar(0));
    return password;
}

}  // namespace ui
