#pragma once
// The 批量空投 page's side of the airdrop controller: the controller's view over the page's named
// controls and the page's event handlers. Built with the page; it attaches itself to the
// process-wide Airdrop and detaches when the page goes.
#include <QObject>

#include "features/airdrop/airdrop.hpp"

class QWidget;

namespace ui {

class AirdropPageView : public QObject, public airdrop::AirdropView {
public:
    AirdropPageView(QWidget* page, airdrop::Airdrop& controller);
    ~AirdropPageView() override;

    // airdrop::AirdropView
    std::string text(airdrop::Input input) const override;
    void setText(airdrop::Output output, const std::string& text) override;
    int modeIndex() const override;
    std::vector<std::string> listLines() const override;
    void setListLines(const std::vector<std::string>& lines) override;
    std::optional<std::string> chooseImportFile() override;

private:
    void OnAirdrop_QueryClick();
    void OnAirdrop_ImprotClick();
    void OnAirdrop_ImprotFromBatchClick();
    void OnAirdrop_ClearClick();
    void OnAirdrop_RandomAmountClick();
    void OnAirdrop_ConfirmClick();

    template <class T = QWidget>
    T* control(const char* name) const;

    QWidget* page_;
    airdrop::Airdrop& controller_;
};

}  // namespace ui
