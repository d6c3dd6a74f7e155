#pragma once
// Small constructors for the named controls of the pages. Every control carries its name as
// objectName, so handlers, the configuration and the tests find it by that name.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

namespace ui {

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text);
QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& text = {}, const QString& hint = {});
// An edit with its own caption label (objectName "<name>_EditLabel"); editLabel() finds it.
QLineEdit* makeLabeledEdit(QWidget* parent, const char* name, const QString& label, const QString& text = {},
                           const QString& hint = {});
QLabel* editLabel(const QWidget* edit);
// A drop-down list (not editable) with `selected` chosen, or an editable combo showing `text`.
QComboBox* makeDropDown(QWidget* parent, const char* name, const QStringList& items, const QString& selected);
QComboBox* makeEditableCombo(QWidget* parent, const char* name, const QStringList& items, const QString& text);
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption);
QPushButton* makeToggleButton(QWidget* parent, const char* name, const QString& caption);
QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption, bool checked);
QPlainTextEdit* makeMemo(QWidget* parent, const char* name, const QString& hint = {});
QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& title);

// Places a labelled edit's caption at (row, column) and the edit right of it.
void placeLabeled(QGridLayout* grid, QLineEdit* edit, int row, int column, int editSpan = 1);

// The text of an edit or combo box, and setting it.
QString controlText(const QWidget* control);
void setControlText(QWidget* control, const QString& text);

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline std::string ss(const QString& s) { return s.toStdString(); }

// A key file picked through the window's "ImportFile" dialog (see file_picker.hpp for the other
// uses), or through `chooser` when tests set one. Nothing when cancelled.
std::optional<std::string> chooseImportFile(QWidget* page, const std::function<QString()>& chooser);

}  // namespace ui
