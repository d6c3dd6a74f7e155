/*
 * Turns journal rows into table cells on demand. The model holds a shared, read-only journal and a
 * list of positions into its rows; a cell request goes from the shown row through that list to the
 * journal row, then through the name, decimals and amount helpers to text. Positions mean nothing
 * without the rows they were worked out from, so both are swapped together inside one model reset.
 * The page uses the same helpers for its totals, profit table and CSV export, so a change to them
 * shows there too.
 */
#include "ui/journal_model.hpp"

#include <ctime>

#include "features/common/number_text.hpp"

namespace ui {

// Milliseconds are cut, not rounded: 1999 ms falls in second 1. localtime_r fills the caller's own
// tm, so calls on different threads share no buffer.
std::string journalTimeText(int64_t ms) {
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local);
    return buf;
}

// Starts on an empty journal instead of a null pointer, because all(), rowAt() and the label
// lookups dereference data_ unchecked.
JournalModel::JournalModel(QObject* parent) : QAbstractTableModel(parent), data_(std::make_shared<JournalData>()) {}

// A valid parent is a cell, and a table's cells have no children, so the count there must be 0.
int JournalModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(shown_.size()); }

int JournalModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

std::string JournalModel::tokenName(uint64_t chainId, const std::string& token) const {
    if (token.empty()) {
        auto c = data_->chainNames.find(chainId);
        return c != data_->chainNames.end() && c->second == "ETH" ? "ETH" : "BNB";
    }
    // A label with an empty symbol counts as no label. A 42-character address then shrinks to its
    // first 6 and last 4 characters; a text of 10 or fewer stays whole.
    auto it = data_->labels.find({chainId, token});
    if (it != data_->labels.end() && !it->second.symbol.empty()) return it->second.symbol;
    return token.size() > 10 ? token.substr(0, 6) + "…" + token.substr(token.size() - 4) : token;
}

// Gives 18 for the native coin (empty token) and for a token without a label.
int JournalModel::decimalsOf(uint64_t chainId, const std::string& token) const {
    if (token.empty()) return 18;
    auto it = data_->labels.find({chainId, token});
    return it != data_->labels.end() ? it->second.decimals : 18;
}

std::string JournalModel::amountText(const eth::BigInt& amount, int decimals) const {
    if (amount == 0) return "0";
    // The sign is taken off first and put back as text, so AmountFix is handed positive numbers
    // only.
    if (amount < 0) return "-" + common::AmountFix(-amount, decimals, 6);
    return common::AmountFix(amount, decimals, 6);
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= shown_.size()) return {};
    const app::JournalRow& r = rowAt(index.row());
    if (role == Qt::TextAlignmentRole) {
        const int c = index.column();
        return QVariant::fromValue(c >= TokenIn && c <= Fee ? Qt::AlignRight | Qt::AlignVCenter
                                                            : Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    // While a row is open its token, coin-in and gas cells stay blank, and the coin-out cell shows
    // the transaction's value in the native coin instead of coinOut.
    const bool open = app::journalOpen(r.status);
    const int tokenDec = decimalsOf(r.chainId, r.token), coinDec = decimalsOf(r.chainId, r.coin);
    switch (index.column()) {
        case Time: return q(journalTimeText(r.timeMs));
        case Chain: {
            auto c = data_->chainNames.find(r.chainId);
            return c != data_->chainNames.end() ? q(c->second) : QString::number(qulonglong(r.chainId));
        }
        // The tail starts at size - 6, or at 0 for a text of 6 characters or fewer: without that
        // test the unsigned subtraction could wrap and substr would throw. The tooltip carries the
        // full text.
        case Wallet:
            return role == Qt::ToolTipRole ? q(r.wallet)
                                           : q(r.wallet.substr(0, 8) + "…" +
                                               r.wallet.substr(r.wallet.size() > 6 ? r.wallet.size() - 6 : 0));
        case Action: return q(r.action);
        case Token:
            return r.token.empty()           ? QString()
                   : role == Qt::ToolTipRole ? q(r.token)
                                             : q(tokenName(r.chainId, r.token));
        case Venue: return r.venue.empty() ? QString() : q(r.venue.substr(0, 8) + "…");
        case TokenIn: return open || r.token.empty() ? QString() : q(amountText(r.tokenIn, tokenDec));
        case TokenOut: return open || r.token.empty() ? QString() : q(amountText(r.tokenOut, tokenDec));
        case CoinIn: return open ? QString() : q(amountText(r.coinIn, coinDec) + " " + tokenName(r.chainId, r.coin));
        case CoinOut:
            return open ? q(amountText(r.value, 18) + " " + tokenName(r.chainId, ""))
                        : q(amountText(r.coinOut, coinDec) + " " + tokenName(r.chainId, r.coin));
        case Gas: return open || !r.sender ? QString() : q(amountText(r.gasCost(), 18));
        case Fee: return r.serviceFee == 0 ? QString() : q(amountText(r.serviceFee, coinDec));
        case Status: return q(app::journalStatusText(r.status));
        case Reason: return q(r.reason);
        case Hash:
            return role == Qt::ToolTipRole
                       ? q(r.hash)
                       : q(r.hash.substr(0, 10) + "…" + r.hash.substr(r.hash.size() > 6 ? r.hash.size() - 6 : 0));
        case Bundle: return r.bundle.empty() ? QString() : q(r.bundle.substr(0, 10) + "…");
        default: return {};
    }
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Must follow the order of the Column enum, as the section number is the index here.
    static const char* const kHeaders[ColumnCount] = {"时间",     "链",       "钱包",   "操作",   "代币",  "平台",
                                                      "代币收入", "代币支出", "币收入", "币支出", "Gas费", "服务费",
                                                      "状态",     "原因",     "哈希",   "捆绑"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(kHeaders[section]) : QVariant();
}

void JournalModel::setJournal(std::shared_ptr<const JournalData> data, const app::JournalFilter& filter,
                              std::vector<uint32_t> shown) {
    // Rows and positions change between begin and end, so views never ask for a position that
    // belongs to the old rows. The reset also drops the view's selection.
    beginResetModel();
    data_ = std::move(data);
    filter_ = filter;
    shown_ = std::move(shown);
    endResetModel();
}

void JournalModel::setShown(const app::JournalFilter& filter, std::vector<uint32_t> shown) {
    beginResetModel();
    filter_ = filter;
    shown_ = std::move(shown);
    endResetModel();
}

}  // namespace ui
