#pragma once
// The 自动控盘 page's side of the automation controller: the controller's view over the page's
// named controls, and the page's event handlers. Built with the page; attaches itself to the
// process-wide AutoControl and detaches when the page goes.
#include <QObject>

#include "features/automation/auto_control_view.hpp"

class QPushButton;
class QWidget;

namespace automation {
class AutoControl;
}

namespace ui {

class AutoControlPageView : public QObject, public automation::AutoControlView {
public:
    AutoControlPageView(QWidget* page, automation::AutoControl& controller);
    ~AutoControlPageView() override;

    // automation::AutoControlView
    std::string text(automation::Loop loop, automation::Field field) const override;
    int sellMode() const override;
    void setStartCaption(automation::Loop loop, const std::string& caption) override;
    void releaseStart(automation::Loop loop) override;
    void resetStart(automation::Loop loop) override;
    void showSellFields(int mode) override;

private:
    void OnAutoControl_BuyStartClick(bool down);
    void OnAutoControl_SellStartClick(bool down);
    void OnAutoControl_SellModeChange();

    QPushButton* toggle(automation::Loop loop) const;
    template <class T = QWidget>
    T* control(const QString& name) const;

    QWidget* page_;
    automation::AutoControl& controller_;
};

}  // namespace ui
