#pragma once
// The 批量归集 page's side of the collection controller: the controller's view over the page's
// named controls and the page's event handlers, with the mode's visibility rule. Built with the
// page; it attaches itself to the process-wide Centralize and detaches when the page goes.
#include <QObject>

#include "features/centralize/centralize.hpp"

class QWidget;

namespace ui {

class CentralizePageView : public QObject, public centralize::CentralizeView {
public:
    CentralizePageView(QWidget* page, centralize::Centralize& controller);
    ~CentralizePageView() override;

    // centralize::CentralizeView
    std::string text(centralize::Input input) const override;
    void setText(centralize::Output output, const std::string& text) override;
    int modeIndex() const override;
    int shortfallIndex() const override;
    std::vector<std::string> listLines() const override;
    void setListLines(const std::vector<std::string>& lines) override;
    std::optional<std::string> chooseImportFile() override;

private:
    void OnCentralize_QueryClick();
    void OnCentralize_CreateAmountClick();
    void OnCentralize_ConfirmClick();
    void OnCentralize_ImportClick();
    void OnCentralize_ImprotFromBatchClick();
    void OnCentralize_ClearClick();
    // 全部 hides the amount, the range and the shortfall choice; 指定金额 and 保留指定金额 show the
    // amount and the shortfall choice; 随机金额 shows the range and the shortfall choice.
    void OnCentralize_ModeChange();

    template <class T = QWidget>
    T* control(const char* name) const;

    QWidget* page_;
    centralize::Centralize& controller_;
    int mainWalletFollow_ = 0;  // 归集到 offers the main wallet the settings page last read
};

}  // namespace ui
