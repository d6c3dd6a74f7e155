#include "ui/home_list_model.hpp"

#include "features/home/account.hpp"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QAnyStringView>
#include <QUtf8StringView>
#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace ui {

HomeListModel::HomeListModel(QObject* parent) : QAbstractTableModel(parent), dash_(QStringLiteral("-")) {
    const char* captions[] = {"全选", "序号", "买入授权", "卖出授权", "地址", "ETH余额",
                              "主币余额", "token余额", "token占比", "token价值", "交易次数"};
    for (int c = 0; c < home::kColumnCount; ++c) captions_[c] = QString::fromUtf8(captions[c]);
    for (int c = home::kColEth; c <= home::kColOps; ++c) sort_[c] = home::SortOrder::Ascending;
}

int HomeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int HomeListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : home::kColumnCount; }

QVariant HomeListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const Row& r = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return index.column() == home::kColCheck ? QVariant() : QVariant(r.cells[index.column()]);
        case Qt::CheckStateRole:
            if (index.column() == home::kColCheck) return r.checked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() != home::kColCheck) return int(Qt::AlignCenter);
            return {};
        default: return {};
    }
}

bool HomeListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != home::kColCheck || role != Qt::CheckStateRole) return false;
    setChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags HomeListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;  // cells are read-only
    if (index.column() == home::kColCheck) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant HomeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= home::kColumnCount) return {};
    if (role == Qt::DisplayRole) return captions_[section];
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    if (role == Qt::DecorationRole && sort_[section] != home::SortOrder::None) {
        QStyle* style = QApplication::style();
        return style->standardIcon(sort_[section] == home::SortOrder::Ascending ? QStyle::SP_ArrowUp
                                                                                 : QStyle::SP_ArrowDown);
    }
    return {};
}

bool HomeListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::EditRole)) return false;
    if (section < 0 || section >= home::kColumnCount) return false;
    setCaption(section, value.toString());
    return true;
}

void HomeListModel::appendRows(std::vector<home::ListRow> rows) {
    if (rows.empty()) return;
    int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    // Texts that repeat down a column ("0.0000", "✘") share one QString.
    std::unordered_map<std::string_view, QString> shared;
    shared.emplace("-", dash_);
    for (home::ListRow& in : rows) {
        Row r;
        for (int c = 0; c < home::kColumnCount; ++c) {
            const std::string& t = in.texts[c];
            if (t.empty()) continue;
            if (c == home::kColAddress || c == home::kColSerial) {
                r.cells[c] = QString::fromUtf8(t.data(), qsizetype(t.size()));
                continue;
            }
            auto it = shared.find(t);
            if (it == shared.end()) it = shared.emplace(t, QString::fromUtf8(t.data(), qsizetype(t.size()))).first;
            r.cells[c] = it->second;
        }
        r.checked = in.checked;
        r.address = in.address;
        rows_.push_back(std::move(r));
    }
    endInsertRows();
}

void HomeListModel::removeRowsAt(const std::vector<int>& rows) {
    // From the bottom up, one contiguous run at a time.
    for (size_t i = rows.size(); i > 0;) {
        int last = rows[--i];
        int first = last;
        while (i > 0 && rows[i - 1] == first - 1) first = rows[--i];
        if (first < 0 || size_t(last) >= rows_.size()) continue;
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
    }
}

void HomeListModel::clearRows() {
    if (rows_.empty()) return;
    beginResetModel();
    std::deque<Row>().swap(rows_);
    endResetModel();
}

void HomeListModel::assign(QString& cell, const std::string& text,
                           std::unordered_map<std::string_view, QString>& shared) {
    const QUtf8StringView view(text.data(), qsizetype(text.size()));
    if (QAnyStringView::equal(cell, view)) return;
    auto it = shared.find(text);
    if (it == shared.end()) it = shared.emplace(text, QString::fromUtf8(text.data(), qsizetype(text.size()))).first;
    cell = it->second;
}

void HomeListModel::reorderRows(const std::vector<home::ListRow>& rows) {
    std::unordered_map<eth::Address, size_t, home::AddressHash> at;
    at.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) at.emplace(rows_[i].address, i);
    std::vector<char> used(rows_.size(), 0);
    std::deque<Row> out;
    std::unordered_map<std::string_view, QString> shared;
    shared.emplace("-", dash_);
    // A reset rather than a layout change: the views drop their selection and per-row state at once
    // instead of remapping a persistent index per row.
    beginResetModel();
    for (const home::ListRow& in : rows) {
        auto it = at.find(in.address);
        if (it == at.end() || used[it->second]) continue;
        used[it->second] = 1;
        Row r = std::move(rows_[it->second]);
        // The address cell is the row's own and never changes; the serial is the new position.
        r.cells[home::kColSerial] = QString::number(qulonglong(out.size() + 1));
        for (int c = home::kColAddress + 1; c < home::kColumnCount; ++c) assign(r.cells[c], in.texts[c], shared);
        assign(r.cells[home::kColBuyApprove], in.texts[home::kColBuyApprove], shared);
        assign(r.cells[home::kColSellApprove], in.texts[home::kColSellApprove], shared);
        r.checked = in.checked;
        out.push_back(std::move(r));
    }
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!used[i]) out.push_back(std::move(rows_[i]));
    rows_.swap(out);
    endResetModel();
}

void HomeListModel::setText(int row, int column, const QString& text) {
    if (row < 0 || size_t(row) >= rows_.size()) return;
    QString& cell = rows_[row].cells[column];
    if (cell == text) return;
    cell = text == dash_ ? dash_ : text;
    QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void HomeListModel::setChecked(int row, bool checked) {
    if (row < 0 || size_t(row) >= rows_.size() || rows_[row].checked == checked) return;
    rows_[row].checked = checked;
    QModelIndex i = index(row, home::kColCheck);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

void HomeListModel::setAllChecked(const std::vector<bool>& marks) {
    const size_t n = std::min(marks.size(), rows_.size());
    int first = -1, last = -1;
    for (size_t r = 0; r < n; ++r) {
        if (rows_[r].checked == marks[r]) continue;
        rows_[r].checked = marks[r];
        if (first < 0) first = int(r);
        last = int(r);
    }
    if (first >= 0) emit dataChanged(index(first, home::kColCheck), index(last, home::kColCheck), {Qt::CheckStateRole});
}

void HomeListModel::setCaption(int column, const QString& caption) {
    if (column < 0 || column >= home::kColumnCount) return;
    captions_[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void HomeListModel::setSortOrder(int column, home::SortOrder order) {
    if (column < 0 || column >= home::kColumnCount) return;
    sort_[column] = order;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

}  // namespace ui
