#pragma once
// The 交易记录 page: the journal as a table with filters (钱包, 代币, 操作, 时间, 状态), the totals of
// what the filters let through, CSV export, copying a hash, and profit and loss per wallet and
// token (for the home page's checked wallets or the whole journal). The journal is read on a
// background task and handed to the page whole; filtering works on the rows in memory.
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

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
    // The filtered rows as CSV (UTF-8 with a byte-order mark), newest first.
    bool exportCsv(const QString& path);
    JournalModel* model() const { return model_; }
    const app::Pnl& pnl() const { return pnl_; }
    // How long the UI thread took to show the last result (benchmarks).
    double lastShowMs() const { return lastShowMs_; }

    // Replaces the save dialog of 导出 (tests): returns the path, or an empty text to cancel.
    static void setFileChooser(std::function<QString()> chooser);
    // Replaces the home page's checked wallets (tests).
    static void setCheckedWallets(std::function<std::vector<std::string>()> wallets);

    static JournalData load();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the page shows of the rows, worked out off the UI thread: the filter's rows and totals,
    // profit and loss for the wallets asked for.
    struct Shown {
        std::shared_ptr<const JournalData> data;
        app::JournalFilter filter;
        std::vector<uint32_t> rows;
        app::JournalTotals totals;
        std::optional<app::Pnl> pnl;             // none: unchanged
        std::set<std::string> wallets;           // the choices of the filters
        std::map<std::string, uint64_t> tokens;  // token → its chain
    };
    static Shown work(std::shared_ptr<const JournalData> data, const app::JournalFilter& filter,
                      const std::optional<std::set<std::string>>& pnlWallets);
    // Runs work on a background task (or here) and shows its result unless a newer one started.
    void start(std::shared_ptr<const JournalData> data, bool reread, bool withPnl, bool here);
    void take(Shown shown, bool newRows);
    app::JournalFilter currentFilter() const;
    std::set<std::string> pnlWallets() const;
    void applyFilter();
    void fillChoices(const std::set<std::string>& wallets, const std::map<std::string, uint64_t>& tokens);
    void showTotals(const app::JournalTotals& t);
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
    uint64_t generation_ = 0;  // of the newest work started
    double lastShowMs_ = 0;
};

}  // namespace ui
