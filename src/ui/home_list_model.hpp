#pragma once
// The rows of HomeBatch_List: the wallet each row shows (its key), eleven texts and a check mark, kept compact so that a list of
// a hundred thousand wallets stays small and quick. Column 0 carries the check box; the sort
// indicators of the columns are drawn as arrows in their captions.
//
// The model shows the home controller's AccountList: the controller replays the list's changes into
// it, and a click on a check box goes to the check handler (the list), whose change sets the mark.
#include <QAbstractTableModel>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <array>
#include <deque>
#include <functional>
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
    // The rows of these wallets in this order with these texts and marks, and the 序号 column
    // numbered from the top. Rows are moved, not rebuilt: a row is looked for where the order says
    // it was, and keeps its texts when the order's stamp is the one they were written with. Rows
    // of wallets not listed stay, after the listed ones.
    void reorderRows(const std::vector<home::ListRow>& rows);
    QString text(int row, int column) const;
    void setText(int row, int column, const QString& text);
    bool checked(int row) const { return rows_[row].checked; }
    void setChecked(int row, bool checked);
    // Every row's mark (one entry per row); one change signal for the whole column.
    void setAllChecked(const std::vector<bool>& marks);
    const eth::Address& address(int row) const { return rows_[row].address; }
    // Where a click on a row's check box goes (the row, its wallet, the new mark); without one the
    // model sets the mark itself.
    void setCheckHandler(std::function<void(int, const eth::Address&, bool)> handler) { onCheck_ = std::move(handler); }

    void setCaption(int column, const QString& caption);
    QString caption(int column) const { return captions_[column]; }
    home::SortOrder sortOrder(int column) const { return sort_[column]; }
    void setSortOrder(int column, home::SortOrder order);

private:
    // The texts of a row other than 地址 and 序号. Rows showing the same texts (most wallets of a long
    // list hold nothing) share one set; writing a cell gives the row a set of its own.
    struct Cells : QSharedData {
        std::array<QString, home::kColumnCount> text;
    };
    struct Row {
        eth::Address address;
        QString addressText;
        QSharedDataPointer<Cells> cells;
        uint64_t stamp = 0;  // the stamp of the texts as a whole row wrote them; 0 after a cell changed
        int serial = 0;      // 0: none
        bool checked = false;
    };
    std::deque<Row> rows_;  // grows without moving the rows already there
    std::function<void(int, const eth::Address&, bool)> onCheck_;
    std::array<QString, home::kColumnCount> captions_;
    std::array<home::SortOrder, home::kColumnCount> sort_{};
    // The cell set of a row's texts: one already made for its stamp, else a new one whose repeated
    // texts share one QString.
    static QSharedDataPointer<Cells> cellsOf(const home::ListRow& in,
                                             std::unordered_map<std::string_view, QString>& shared,
                                             std::unordered_map<uint64_t, QSharedDataPointer<Cells>>& byStamp);
    QString dash_;  // one shared "-", so the many dashes of a fresh import share their text
};

}  // namespace ui
