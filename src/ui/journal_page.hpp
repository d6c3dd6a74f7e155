#pragma once
// The 交易记录 page: the journal as a table with filters (钱包, 代币, 操作, 时间, 状态), the totals of
// what the filters let through, CSV export, copying a hash, and profit and loss per wallet and
// token (for the home page's checked wallets or the whole journal). The journal is read on a
// background task and handed to the page whole; filtering works on the rows in memory.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "app/journal_pnl.hpp"
#include "ui/journal_model.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

namespace ui {

class JournalPage : public QObject {
    Q_OBJECT
public:
    explicit JournalPage(QWidget* page);

    // Reads the journal on a background task and shows it; reloadNow on the calling thread.
    void reload();
    void reloadNow();
    // Shows data as read (tests, benchmarks).
    void show(std::shared_ptr<const JournalData> data);
    // The filtered rows as CSV (UTF-8 with a byte-order mark), newest first.
    bool exportCsv(const QString& path);
    JournalModel* model() const { return model_; }
    const app::Pnl& pnl() const { return pnl_; }

    // Replaces the save dialog of 导出 (tests): returns the path, or an empty text to cancel.
    static void setFileChooser(std::function<QString()> chooser);
    // Replaces the home page's checked wallets (tests).
    static void setCheckedWallets(std::function<std::vector<std::string>()> wallets);

    static JournalData load();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFilter();
    void fillChoices();
    void showTotals();
    void showPnl();
    void copyHash();
    void exportClicked();

    QWidget* page_;
    JournalModel* model_;
    QTableView* table_;
    QComboBox *wallet_, *token_, *action_, *span_, *status_;
    QLabel* totals_;
    QTableWidget* pnlTable_;
    QCheckBox* onlyChecked_;
    QPushButton* refresh_;
    app::Pnl pnl_;
    bool loading_ = false;
    bool reloadAgain_ = false;
};

}  // namespace ui
