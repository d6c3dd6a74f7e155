#pragma once
// The home page's side of the home controller: it implements the controller's view over the
// page's named controls and carries the page's event handlers. Built with the page; it attaches
// itself to the process-wide HomeBatch and detaches when the page goes.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "app/chain_table.hpp"
#include "features/home/home_view.hpp"
#include "ui/home_list_model.hpp"

class QMenu;
class QTableView;
class QWidget;

namespace home {
class HomeBatch;
}

namespace ui {

class HomePageView : public QObject, public home::HomeView {
public:
    HomePageView(QWidget* page, QMenu* popup, home::HomeBatch& controller);
    ~HomePageView() override;

    // Replaces the open-file dialog (tests): returns the chosen path, or an empty text to cancel.
    static void setImportFileChooser(std::function<QString()> chooser);

    // home::HomeView
    int rowCount() const override;
    eth::Address rowAddress(int row) const override;
    void setChecked(int row, bool checked) override;
    void setAllChecked(const std::vector<bool>& marks) override;
    bool isHighlighted(int row) const override;
    void setCell(int row, int column, const std::string& text) override;
    void appendRows(std::vector<home::ListRow> rows) override;
    void removeRows(const std::vector<int>& rows) override;
    void clearRows() override;
    void reorderRows(const std::vector<home::ListRow>& rows) override;
    void beginUpdate() override;
    void endUpdate() override;
    home::SortOrder sortIndicator(int column) const override;
    void setSortIndicator(int column, home::SortOrder order) override;
    void setColumnCaption(int column, const std::string& caption) override;
    std::string text(home::Input input) const override;
    void setText(home::Output output, const std::string& text) override;
    int routerIndex() const override;
    int mainTokenIndex() const override;
    void setBundleSellEnabled(bool enabled) override;
    void setButtonEnabled(home::Button button, bool enabled) override;
    int tradeMode(home::Side side) const override;
    bool bundleTicked(home::Side side) const override;
    void showPoolChoice(const std::string& token, int routerIndex, int baseIndex) override;
    void setClipboardText(const std::string& text) override;
    std::optional<std::string> chooseImportFile() override;

    HomeListModel* model() const { return model_; }
    // The chain's venues and base tokens in HomeBatch_Router and HomeBatch_MainToken, its first
    // base token in the pop-up's 有/无 entries and its coin in the list's ETH余额 caption.
    void showChain(const app::ChainInfo& chain);

private:
    // Event handlers.
    void OnHomeBatch_ImportClick();
    void OnHomeBatch_ListColumnClick(int column);
    void OnHomeBatch_SelectEthClick();
    void OnHomeBatch_SelectTokenClick();
    void OnHaveTokenClick();
    void OnHaveNoTokenClick();
    void OnHaveSOLClick();
    void OnHaveNoSOLClick();
    void OnSelectMainClick();
    void OnSelectBuyUnApproveClick();
    void OnSelectSellUnApproveClick();
    void OnSelectCurrentClick();
    void OnCopyAccountClick();
    void OnInverseClick();
    void OnDeleteSelectedClick();
    void OnClearSelectedClick();
    void OnSaveEncryptedClick();
    void OnExportKeystoreClick();
    void OnHomeBatch_MainTokenChange();
    void OnHomeBatch_QueryBalanceClick();
    void OnHomeBatch_CheckPoolClick();
    void OnHomeBatch_ApproveBuyClick();
    void OnHomeBatch_ApproveSellClick();
    void OnHomeBatch_BuyClick();
    void OnHomeBatch_SellClick();
    void OnHomeBatch_BuyModelChange();
    void OnHomeBatch_SellModelChange();
    // Mode 0 shows the percentage and hides the amount, mode 1 the reverse; others change nothing.
    void showTradeMode(const char* model, const char* percent, const char* amount);

    template <class T = QWidget>
    T* control(const char* name) const;

    QWidget* page_;
    QMenu* popup_;
    home::HomeBatch& controller_;
    QTableView* list_;
    QPointer<HomeListModel> model_;  // the list's child: the window may delete it first
    int updateDepth_ = 0;
};

}  // namespace ui
