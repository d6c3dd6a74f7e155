#pragma once
// The 创建钱包 page's side of the wallet generator: the controller's view over the page's named
// controls, and the page's event handlers. Built with the page; attaches itself to the
// process-wide NewWallet and detaches when the page goes.
#include <QObject>

#include "features/wallet_tools/new_wallet_view.hpp"

class QPushButton;
class QTableWidget;
class QWidget;

namespace tools {
class NewWallet;
}

namespace ui {

class NewWalletPageView : public QObject, public tools::NewWalletView {
public:
    NewWalletPageView(QWidget* page, tools::NewWallet& controller);
    ~NewWalletPageView() override;

    // tools::NewWalletView
    tools::NewWalletInputs inputs() const override;
    void setPrettySettingsEnabled(bool enabled) override;
    void setStartCaption(const std::string& caption) override;
    void releaseStart() override;
    int rowCount() const override;
    std::string rowKeyText(int row) const override;
    void appendRow(const std::string& address, const std::string& key) override;
    void clearRows() override;
    eth::Result<void> setClipboardText(const std::string& text) override;
    void setProgressText(const std::string& text) override;

private:
    void OnNewWallet_ModeChange();
    void OnNewWallet_StartChange(bool down);

    template <class T = QWidget>
    T* control(const char* name) const;

    QWidget* page_;
    tools::NewWallet& controller_;
    QTableWidget* list_;
    QPushButton* start_;
};

}  // namespace ui
