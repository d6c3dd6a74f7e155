#pragma once
// What the wallet generator's controller needs from its page (创建钱包). The page implements it
// with its widgets; tests give the controller a fake. Every method is called on the UI thread.
#include <string>

#include "eth/result.hpp"

namespace tools {

// The texts and flags of the page's inputs, as typed.
struct NewWalletInputs {
    int mode = 0;               // position in NewWallet_Mode: 0 "普通钱包", 1 "靓号钱包"
    std::string num;            // NewWallet_Num
    std::string prefix;         // NewWallet_Prefix
    std::string suffix;         // NewWallet_Suffix
    std::string threadCount;    // NewWallet_ThreadCount
    bool caseSensitive = true;  // NewWallet_CaseSensitive
};

class NewWalletView {
public:
    virtual ~NewWalletView() = default;

    virtual NewWalletInputs inputs() const = 0;
    virtual void setPrettySettingsEnabled(bool enabled) = 0;  // GroupBox_PrettySettings
    virtual void setStartCaption(const std::string& caption) = 0;
    // Releases NewWallet_Start if it is down; the page's handler then runs as for a user's release.
    virtual void releaseStart() = 0;

    // ---- NewWallet_List: caption = address, first sub-item = key text
    virtual int rowCount() const = 0;
    virtual std::string rowKeyText(int row) const = 0;
    virtual void appendRow(const std::string& address, const std::string& key) = 0;
    virtual void clearRows() = 0;

    virtual eth::Result<void> setClipboardText(const std::string& text) = 0;

    // NewWallet_Progress: the rate of a vanity run and the time to expect.
    virtual void setProgressText(const std::string& text) = 0;
};

}  // namespace tools
