#pragma once
// The rows of HomeBatch_List: the wallet each row shows (its key), eleven texts and a check mark, kept compact so that a list of
// a hundred thousand wallets stays small and quick. Column 0 carries the check box; the sort
// indicators of the columns are drawn as arrows in their captions.
#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "features/home/home_view.hpp"

namespace ui {

class HomeListModel : public QAbstractTableModel {
public:
    explicit HomeListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // A horizontal caption (display or edit role), as any item view's model takes it.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override;

    void appendRows(std::vector<home::ListRow> rows);
    void removeRowsAt(const std::vector<int>& rows);  // ascending indices
    void clearRows();
    // The rows of these wallets in this order with these texts and marks; rows keep their texts
    // where they already match, and the 序号 column is numbered from the top. Rows of wallets not
    // listed stay, after the listed ones.
    void reorderRows(const std::vector<home::ListRow>& rows);
    const QString& text(int row, int column) const { return rows_[row].cells[column]; }
    void setText(int row, int column, const QString& text);
    bool checked(int row) const { return rows_[row].checked; }
    void setChecked(int row, bool checked);
    // Every row's mark (one entry per row); one change signal for the whole column.
    void setAllChecked(const std::vector<bool>& marks);
    const eth::Address& address(int row) const { return rows_[row].address; }

    void setCaption(int column, const QString& caption);
    QString caption(int column) const { return captions_[column]; }
    home::SortOrder sortOrder(int column) const { return sort_[column]; }
    void setSortOrder(int column, home::SortOrder order);

private:
    struct Row {
        eth::Address address;
        std::array<QString, home::kColumnCount> cells;
        bool checked = false;
    };
    std::deque<Row> rows_;  // grows without moving the rows already there
    std::array<QString, home::kColumnCount> captions_;
    std::array<home::SortOrder, home::kColumnCount> sort_{};
    // A cell's new text; repeated texts share one QString.
    void assign(QString& cell, const std::string& text, std::unordered_map<std::string_view, QString>& shared);
    QString dash_;  // one shared "-", so the many dashes of a fresh import share their text
};

}  // namespace ui
