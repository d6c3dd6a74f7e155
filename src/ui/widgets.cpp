/*
 * Builds the pages' controls with parent and object name set, and reads or writes their text
 * without the caller knowing the concrete class. A labelled edit and its caption are tied by a
 * dynamic property on the edit: makeLabeledEdit stores the label there, editLabel reads it back,
 * and placeLabeled uses it to lay out both. Qt's parent-child ownership deletes the controls, so
 * the returned pointers own nothing.
 */
#include "ui/widgets.hpp"
#include "ui/file_picker.hpp"

#include <QVariant>

namespace ui {

namespace {
constexpr const char* kEditLabelProperty = "dravolkEditLabel";
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    if (!hint.isEmpty()) e->setPlaceholderText(hint);
    return e;
}

QLineEdit* makeLabeledEdit(QWidget* parent, const char* name, const QString& label, const QString& text,
                           const QString& hint) {
    QLineEdit* e = makeEdit(parent, name, text, hint);
    auto* l = new QLabel(label, parent);
    l->setObjectName(QString::fromLatin1(name) + QStringLiteral("_EditLabel"));
    l->setBuddy(e);
    e->setProperty(kEditLabelProperty, QVariant::fromValue<QObject*>(l));
    return e;
}

// Gives null for a null edit and for one made without a caption: the missing property yields an
// invalid QVariant, whose value is a null pointer, and qobject_cast passes null through.
QLabel* editLabel(const QWidget* edit) {
    if (!edit) return nullptr;
    return qobject_cast<QLabel*>(edit->property(kEditLabelProperty).value<QObject*>());
}

QComboBox* makeDropDown(QWidget* parent, const char* name, const QStringList& items, const QString& selected) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    // indexOf gives -1 for a text not in the list, and max turns that into 0, so the first item is
    // chosen.
    c->setCurrentIndex(std::max<qsizetype>(0, items.indexOf(selected)));
    return c;
}

QComboBox* makeEditableCombo(QWidget* parent, const char* name, const QStringList& items, const QString& text) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setCurrentIndex(items.indexOf(text));
    // Has to follow setCurrentIndex, which rewrites the edit field; a text that is not among the
    // items (index -1) is still shown this way.
    c->setEditText(text);
    return c;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QPushButton* makeToggleButton(QWidget* parent, const char* name, const QString& caption) {
    QPushButton* b = makeButton(parent, name, caption);
    b->setCheckable(true);
    return b;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption, bool checked) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setChecked(checked);
    return c;
}

QPlainTextEdit* makeMemo(QWidget* parent, const char* name, const QString& hint) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    if (!hint.isEmpty()) m->setPlaceholderText(hint);
    return m;
}

QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& title) {
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(name);
    return g;
}

// With column 2 and editSpan 3 the caption sits in column 2 and the edit fills columns 3 to 5.
void placeLabeled(QGridLayout* grid, QLineEdit* edit, int row, int column, int editSpan) {
    if (QLabel* l = editLabel(edit)) grid->addWidget(l, row, column);
    grid->addWidget(edit, row, column + 1, 1, editSpan);
}

QString controlText(const QWidget* control) {
    if (auto* e = qobject_cast<const QLineEdit*>(control)) return e->text();
    if (auto* c = qobject_cast<const QComboBox*>(control)) return c->currentText();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(control)) return m->toPlainText();
    return {};
}

// An editable combo takes any text. A fixed drop-down changes only when an item matches, so an
// unknown text leaves the selection as it was.
void setControlText(QWidget* control, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(control)) e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(control)) {
        if (c->isEditable()) c->setEditText(text);
        else if (int i = c->findText(text); i >= 0) c->setCurrentIndex(i);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(control)) m->setPlainText(text);
}

std::optional<std::string> chooseImportFile(QWidget* page, const std::function<QString()>& chooser) {
    return pickFile(page, chooser, FileUse::Keys);
}

}  // namespace ui
