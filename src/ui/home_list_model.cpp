/*
 * Holds one compact row per wallet and answers the table view's requests for text, check marks,
 * captions and sort arrows. Rows come in through appendRows and are edited by cell, marked,
 * removed or reordered, with the matching Qt signals around or after the change. A row keeps its
 * address, serial and mark itself, while its other texts sit in a copy-on-write set that rows with
 * the same stamp can share. A stamp of 0 ties the set to no stamp, so the next reorder that lists
 * the row writes its texts anew. Check box clicks enter through setData.
 */
#include "ui/home_list_model.hpp"

#include "features/home/account.hpp"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ui {

HomeListModel::HomeListModel(QObject* parent) : QAbstractTableModel(parent), dash_(QStringLiteral("-")) {
    const char* captions[] = {"全选",     "序号",      "买入授权",  "卖出授权",  "地址",    "ETH余额",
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
            return index.column() == home::kColCheck ? QVariant() : QVariant(text(index.row(), index.column()));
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
    const bool checked = value.toInt() == Qt::Checked;
    // Shown at once; the list's change that follows sets the same mark.
    const eth::Address wallet = rows_[index.row()].address;
    setChecked(index.row(), checked);
    // The handler gets its own copy of the wallet, not a reference into rows_, so it can change
    // the rows during the call. Without a handler the mark set above is all that happens.
    if (onCheck_) onCheck_(index.row(), wallet, checked);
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

QString HomeListModel::text(int row, int column) const {
    const Row& r = rows_[row];
    if (column == home::kColAddress) return r.addressText;
    if (column == home::kColSerial) return r.serial > 0 ? QString::number(r.serial) : QString();
    return r.cells->text[column];
}

namespace {

// Parses a serial and gives 0, the value for none, when the text is empty or has a character other
// than a digit. The limit is tested before each multiplication: with n at 100000000 one more digit
// gives at most 1000000009, which fits an int, and a further digit then returns 0.
int serialOf(std::string_view text) {
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || n > 100000000) return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

void HomeListModel::appendRows(std::vector<home::ListRow> rows) {
    if (rows.empty()) return;
    // beginInsertRows takes both ends inclusive: 5 rows appended to 10 give 10 to 14, hence the
    // -1. An empty batch has no such range, which is why it returns early.
    int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    // Texts that repeat down a column ("0.0000", "✘") share one QString, rows of one stamp one set.
    std::unordered_map<std::string_view, QString> shared;
    // The keys are views into the strings of rows, which outlives both maps; moving texts out of
    // rows inside the loop would leave the keys dangling.
    shared.emplace("-", dash_);
    std::unordered_map<uint64_t, QSharedDataPointer<Cells>> byStamp;
    for (home::ListRow& in : rows) {
        Row r;
        r.address = in.address;
        r.addressText =
            QString::fromUtf8(in.texts[home::kColAddress].data(), qsizetype(in.texts[home::kColAddress].size()));
        r.serial = serialOf(in.texts[home::kColSerial]);
        r.cells = cellsOf(in, shared, byStamp);
        r.checked = in.checked;
        r.stamp = in.stamp;
        rows_.push_back(std::move(r));
    }
    endInsertRows();
}

// Needs ascending indices without repeats. With {2, 3, 4, 8} row 8 goes first and then 2 to 4 as
// one run, so the lower indices are still right when their turn comes. A run that reaches outside
// the list is skipped whole.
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

QSharedDataPointer<HomeListModel::Cells> HomeListModel::cellsOf(
    const home::ListRow& in, std::unordered_map<std::string_view, QString>& shared,
    std::unordered_map<uint64_t, QSharedDataPointer<Cells>>& byStamp) {
    constexpr size_t kStampsKept = 64;  // enough for the sets many rows share
    if (in.stamp) {
        auto made = byStamp.find(in.stamp);
        if (made != byStamp.end()) return made->second;
    }
    QSharedDataPointer<Cells> cells(new Cells);
    for (int c = 0; c < home::kColumnCount; ++c) {
        const std::string& t = in.texts[c];
        if (c == home::kColAddress || c == home::kColSerial || t.empty()) continue;
        auto it = shared.find(t);
        if (it == shared.end()) it = shared.emplace(t, QString::fromUtf8(t.data(), qsizetype(t.size()))).first;
        cells->text[c] = it->second;
    }
    // Past 64 stamps new sets are no longer remembered; later rows with such a stamp build their
    // own set with the same texts, so only memory is affected. The set is stored after the loop
    // has filled it, since writing to a set with two owners would copy it first.
    if (in.stamp && byStamp.size() < kStampsKept) byStamp.emplace(in.stamp, cells);
    return cells;
}

void HomeListModel::reorderRows(const std::vector<home::ListRow>& rows) {
    // Where each row is: where the order found it, else by its wallet (the map is built only when
    // the list changed since the order was taken).
    std::unordered_map<eth::Address, size_t, home::AddressHash> at;
    auto find = [&](const home::ListRow& in) -> std::optional<size_t> {
        // The position in from counts only if that row still shows the same wallet; otherwise the
        // map decides, and for a wallet held twice it gives the first row.
        if (in.from >= 0 && size_t(in.from) < rows_.size() && rows_[in.from].address == in.address) return in.from;
        if (at.empty()) {
            at.reserve(rows_.size());
            for (size_t i = 0; i < rows_.size(); ++i) at.emplace(rows_[i].address, i);
        }
        auto it = at.find(in.address);
        if (it == at.end()) return std::nullopt;
        return it->second;
    };
    std::vector<char> used(rows_.size(), 0);
    std::deque<Row> out;
    std::unordered_map<std::string_view, QString> shared;
    shared.emplace("-", dash_);
    std::unordered_map<uint64_t, QSharedDataPointer<Cells>> byStamp;
    // A reset rather than a layout change: the views drop their selection and per-row state at once
    // instead of remapping a persistent index per row.
    beginResetModel();
    for (const home::ListRow& in : rows) {
        std::optional<size_t> i = find(in);
        if (!i || used[*i]) continue;
        used[*i] = 1;
        Row r = std::move(rows_[*i]);
        // Counts from the rows already placed, so skipped entries leave no gap in the numbers.
        r.serial = int(out.size() + 1);
        // The address cell is the row's own and never changes.
        if (in.stamp == 0 || in.stamp != r.stamp) {
            r.cells = cellsOf(in, shared, byStamp);
            r.stamp = in.stamp;
        }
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
    Row& r = rows_[row];
    if (column == home::kColSerial) {
        const QByteArray digits = text.toLatin1();
        const int serial = serialOf(std::string_view(digits.data(), size_t(digits.size())));
        if (r.serial == serial) return;
        r.serial = serial;
    } else if (column == home::kColAddress) {
        if (r.addressText == text) return;
        r.addressText = text;
    } else {
        // as_const reads without detaching; the assignment below goes through the non-const
        // pointer, which copies the set first if other rows share it.
        if (std::as_const(r.cells)->text[column] == text) return;
        r.cells->text[column] = text == dash_ ? dash_ : text;  // the row's own set from now on
        r.stamp = 0;
    }
    QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

// An equal mark returns without a signal, which ends the round trip when the list's change repeats
// a mark that setData already set.
void HomeListModel::setChecked(int row, bool checked) {
    if (row < 0 || size_t(row) >= rows_.size() || rows_[row].checked == checked) return;
    rows_[row].checked = checked;
    QModelIndex i = index(row, home::kColCheck);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

// Changes at rows 3 and 7 give one signal for 3 to 7, which also covers the unchanged rows between
// them. Entries beyond the shorter of the two lengths are ignored.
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
