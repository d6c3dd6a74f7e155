#pragma once
// A page's part of the configuration file. Each page saves its own controls into the record and
// applies the record to them; the window only collects the pages' slices and runs them in page
// order, so no page reads or fills another page's controls.
#include <functional>
#include <string>
#include <vector>

#include "app/config_file.hpp"

class QWidget;

namespace ui {

struct ConfigSlice {
    std::function<void(app::ConfigInfo&)> save;         // controls → record (UI thread)
    std::function<void(const app::ConfigInfo&)> apply;  // record → controls (UI thread, first show)
};

class ConfigSlices {
public:
    void add(ConfigSlice slice) { slices_.push_back(std::move(slice)); }
    void save(app::ConfigInfo& c) const {
        for (const auto& s : slices_)
            if (s.save) s.save(c);
    }
    void apply(const app::ConfigInfo& c) const {
        for (const auto& s : slices_)
            if (s.apply) s.apply(c);
    }

private:
    std::vector<ConfigSlice> slices_;
};

// A text of the record saved from and applied to one of a page's named controls.
struct TextField {
    const char* control;
    std::string& (*field)(app::ConfigInfo&);
};
#define DRAVOLK_TEXT_FIELD(name, member)                                  \
    ui::TextField {                                                       \
        name, [](app::ConfigInfo& c) -> std::string& { return c.member; } \
    }

// Saves the fields' controls' texts; applies a field only when its saved text is not empty, in the
// order given.
ConfigSlice textSlice(QWidget* page, std::vector<TextField> fields);
// The current index of a named drop-down; applied only by pages whose index is restored.
int comboIndex(QWidget* page, const char* name);
// Chooses an index of a named drop-down, the first entry when the index is out of range.
void setComboIndex(QWidget* page, const char* name, int index);

}  // namespace ui
