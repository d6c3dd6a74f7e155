/*
 * Moves values between a page's named controls and the configuration record, finding each control
 * by object name at the moment of the call.
 */
#include "ui/config_slice.hpp"

#include <QComboBox>
#include <QWidget>

#include "ui/widgets.hpp"

namespace ui {

ConfigSlice textSlice(QWidget* page, std::vector<TextField> fields) {
    auto find = [page](const char* name) { return page->findChild<QWidget*>(QString::fromLatin1(name)); };
    return ConfigSlice{
        [find, fields](app::ConfigInfo& c) {
            for (const auto& f : fields) f.field(c) = ss(controlText(find(f.control)));
        },
        [find, fields](const app::ConfigInfo& c) {
            // The field accessors take a mutable record, so a copy is made to read the const one
            // through them.
            app::ConfigInfo copy = c;
            for (const auto& f : fields) {
                const std::string& value = f.field(copy);
                if (!value.empty()) setControlText(find(f.control), qs(value));
            }
        },
    };
}

int comboIndex(QWidget* page, const char* name) {
    auto* combo = page->findChild<QComboBox*>(QString::fromLatin1(name));
    return combo ? combo->currentIndex() : -1;
}

void setComboIndex(QWidget* page, const char* name, int index) {
    auto* combo = page->findChild<QComboBox*>(QString::fromLatin1(name));
    // With 3 entries, index 2 is kept, while 3 or -1 becomes 0.
    if (combo) combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}

}  // namespace ui
