#pragma once
// What the home controller needs from its page. The page implements it with its widgets; tests
// give the controller a fake. Every method is called on the UI thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "eth/address.hpp"

namespace home {

// Columns of HomeBatch_List.
enum Column : int {
    kColCheck = 0,    // 全选: the row's check box
    kColSerial,       // 序号
    kColBuyApprove,   // 买入授权
    kColSellApprove,  // 卖出授权
    kColAddress,      // 地址
    kColEth,          // ETH余额
    kColBase,         // 主币余额
    kColToken,        // token余额
    kColPercent,      // token占比
    kColWorth,        // token价值
    kColOps,          // 交易次数 (hidden)
    kColumnCount
};

using RowTexts = std::array<std::string, kColumnCount>;  // the text of column 0 is not shown

// A row of the list: the wallet it shows is its key, whatever its texts say.
struct ListRow {
    eth::Address address;
    RowTexts texts;
    bool checked = false;
    // For a reorder: the row's position when the new order was taken (-1: not known), and the
    // stamp of its texts (textsStamp; 0: none), by which the list keeps texts it already shows.
    int from = -1;
    uint64_t stamp = 0;
};

// A fingerprint of the texts a reorder writes (every column after 地址, and the two marks); never 0.
inline uint64_t textsStamp(const RowTexts& texts) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    auto add = [&h](const std::string& t) {
        for (unsigned char c : t) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull;  // a separator no UTF-8 text contains
    };
    add(texts[kColBuyApprove]);
    add(texts[kColSellApprove]);
    for (int c = kColAddress + 1; c < kColumnCount; ++c) add(texts[c]);
    return h ? h : 1;
}

enum class SortOrder { None, Ascending, Descending };

// Texts the controller reads.
enum class Input {
    Token,           // HomeBatch_Token
    SelectSolMin,    // HomeBatch_SelectSolMin
    SelectSolMax,    // HomeBatch_SelectSolMax
    SelectTokenMin,  // HomeBatch_SelectTokenMin
    SelectTokenMax,  // HomeBatch_SelectTokenMax
    BuyGasPrice,     // HomeBatch_BuyGasPrice
    SellGasPrice,    // HomeBatch_SellGasPrice
    BuyPercent,      // HomeBatch_BuyPercent
    BuyAmount,       // HomeBatch_BuyAmount
    BuySlippage,     // HomeBatch_BuySlippage
    SellPercent,     // HomeBatch_SellPercent
    SellAmount,      // HomeBatch_SellAmount
    SellSlippage,    // HomeBatch_SellSlippage
};

// The buy or the sell panel of the page.
enum class Side { Buy, Sell };

// Texts the controller writes.
enum class Output {
    PoolSol,           // HomeBatch_PoolSol
    PoolTokenPercent,  // HomeBatch_PoolTokenPercent
    Price,             // HomeBatch_Price
    HoldSol,           // HomeBatch_HoldSol
    HoldTokenPercent,  // HomeBatch_HoldTokenPercent
    HoldWorth,         // HomeBatch_HoldWorth
    EstimateGasBuy,    // HomeBatch_EstimateGasBuy
    EstimateGasSell,   // HomeBatch_EstimateGasSell
    PoolSolLabel,      // the label of HomeBatch_PoolSol
    PoolTokenLabel,    // the label of HomeBatch_PoolTokenPercent
    HoldSolLabel,      // the label of HomeBatch_HoldSol
    HoldTokenLabel,    // the label of HomeBatch_HoldTokenPercent
};

// Buttons the controller enables again when the run they started ends.
enum class Button {
    ApproveBuy,   // HomeBatch_ApproveBuy
    ApproveSell,  // HomeBatch_ApproveSell
};

class HomeView {
public:
    virtual ~HomeView() = default;

    // ---- HomeBatch_List: it shows the controller's AccountList, whose changes the controller
    // replays here in order (ListChange); the rows and marks are read from the list, not from here.
    virtual int rowCount() const = 0;
    virtual eth::Address rowAddress(int row) const = 0;  // the row's wallet
    virtual void setChecked(int row, bool checked) = 0;
    // Every row's mark at once (one entry per row, top to bottom).
    virtual void setAllChecked(const std::vector<bool>& marks) = 0;
    virtual bool isHighlighted(int row) const = 0;  // selected (not checked)
    virtual void setCell(int row, int column, const std::string& text) = 0;
    // Appends rows at the end, in order.
    virtual void appendRows(std::vector<ListRow> rows) = 0;
    // Removes these rows (indices in ascending order); the others keep their texts.
    virtual void removeRows(const std::vector<int>& rows) = 0;
    virtual void clearRows() = 0;
    // Puts the rows of these wallets in this order, with these texts and marks; a row's 地址 text
    // is its own and stays, and 序号 numbers the rows from the top. A listed wallet without a row
    // is skipped; rows of wallets not listed stay, after the listed ones. A row whose texts carry
    // the stamp of those it shows may keep them; `from` is a hint of where to find the row.
    virtual void reorderRows(const std::vector<ListRow>& rows) = 0;
    // An update bracket: the list need not redraw until the matching end.
    virtual void beginUpdate() = 0;
    virtual void endUpdate() = 0;
    virtual SortOrder sortIndicator(int column) const = 0;
    virtual void setSortIndicator(int column, SortOrder order) = 0;
    virtual void setColumnCaption(int column, const std::string& caption) = 0;

    // ---- other controls
    virtual std::string text(Input input) const = 0;
    virtual void setText(Output output, const std::string& text) = 0;
    // Position chosen in HomeBatch_Router and HomeBatch_MainToken; -1 when nothing is chosen.
    virtual int routerIndex() const = 0;
    virtual int mainTokenIndex() const = 0;
    virtual void setBundleSellEnabled(bool enabled) = 0;
    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    // The panel's mode (HomeBatch_BuyModel / HomeBatch_SellModel: 0 percentage, 1 fixed amount)
    // and its bundle box (HomeBatch_BundleBuy / HomeBatch_BundleSell), ticked or not.
    virtual int tradeMode(Side side) const = 0;
    virtual bool bundleTicked(Side side) const = 0;
    // Puts a token into HomeBatch_Token and chooses these positions in HomeBatch_Router and
    // HomeBatch_MainToken (another page switching the home page to a token).
    virtual void showPoolChoice(const std::string& /*token*/, int /*routerIndex*/, int /*baseIndex*/) {}
    virtual void setClipboardText(const std::string& text) = 0;
    // Shows the open-file dialog ImportFile; the chosen path, or nothing when cancelled.
    virtual std::optional<std::string> chooseImportFile() = 0;
};

}  // namespace home
