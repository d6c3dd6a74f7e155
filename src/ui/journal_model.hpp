#pragma once
// The 交易记录 table: the journal's rows as loaded (one shared vector, never copied per view), the
// positions the filters let through, newest first. Cells are written only when shown, so 100,000
// rows cost the view nothing but their count.
#include <QAbstractTableModel>
#include <map>
#include <memory>
#include <vector>

#include "app/journal_filter.hpp"
#include "app/journal_store.hpp"

namespace ui {

// What the page loads on a background task and hands over whole.
struct JournalData {
    std::vector<app::JournalRow> rows;
    std::map<std::pair<uint64_t, std::string>, app::TokenLabel> labels;  // (chain, token)
    std::map<uint64_t, std::string> chainNames;
    std::map<uint64_t, std::map<std::string, app::PriceSample>> prices;  // chain → token → newest
};

class JournalModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        Time,
        Chain,
        Wallet,
        Action,
        Token,
        Venue,
        TokenIn,
        TokenOut,
        CoinIn,
        CoinOut,
        Gas,
        Fee,
        Status,
        Reason,
        Hash,
        Bundle,
        ColumnCount
    };
    explicit JournalModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The rows and the positions of those the filter lets through (worked out off the UI thread).
    void setJournal(std::shared_ptr<const JournalData> data, const app::JournalFilter& filter,
                    std::vector<uint32_t> shown);
    void setShown(const app::JournalFilter& filter, std::vector<uint32_t> shown);
    const app::JournalFilter& filter() const { return filter_; }
    const JournalData& all() const { return *data_; }
    std::shared_ptr<const JournalData> shared() const { return data_; }
    const app::JournalRow& rowAt(int shownRow) const { return data_->rows[shown_[size_t(shownRow)]]; }
    const std::vector<uint32_t>& shown() const { return shown_; }

    // A token's symbol (else its short address), a coin's name ('' the chain's native coin).
    std::string tokenName(uint64_t chainId, const std::string& token) const;
    int decimalsOf(uint64_t chainId, const std::string& token) const;
    // Amount text: whole units with up to 6 decimals.
    std::string amountText(const eth::BigInt& amount, int decimals) const;

private:
    std::shared_ptr<const JournalData> data_;
    std::vector<uint32_t> shown_;
    app::JournalFilter filter_;
};

// "2026/12/16 10:05:40" in local time.
std::string journalTimeText(int64_t ms);

}  // namespace ui
