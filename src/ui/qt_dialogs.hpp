#pragma once
// Modal message boxes, password boxes and Yes/No warnings of the toolkit, titled with the application's title.
#include "app/dialogs.hpp"

namespace ui {

class QtDialogs : public app::DialogService {
public:
    void message(const std::string& text) override;
    bool askYesNo(const std::string& text) override;
    std::optional<eth::SecretText> askPassword(const std::string& text) override;
};

}  // namespace ui
