#pragma once
// The main window TForm1: the five tab pages in PageControl1, the log pane Logs at the right and
// the status bar. It is the log writer's pane once shown, the page side of the configuration and
// the settings page of the connection set-up.
#include <QWidget>
#include <functional>
#include <memory>

#include "app/config_file.hpp"
#include "app/connection.hpp"
#include "app/logger.hpp"

class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;

namespace ui {

class ChainModel;
class ConfigSlices;

// Lines the log pane keeps.
inline constexpr int kLogPaneLines = 20000;

class TForm1 : public QWidget, public app::LogPane, public app::ConfigView, public app::SettingsView {
public:
    static constexpr int kClientWidth = 1194;
    static constexpr int kClientHeight = 617;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // app::LogPane: appends one line at the end of Logs (UI thread).
    void appendLogLine(const std::string& line) override;
    void appendLogLines(const std::vector<std::string>& lines) override;
    // app::ConfigView: every saved control read into a record (UI thread).
    app::ConfigInfo readControls() override;
    // Applies the configuration read at start to the controls (UI thread, first show).
    void ShowConfig();
    // The connection set-up (InitConfig) run as a background task at the first showing and after
    // 保存 has written the file; without one both moments skip it.
    void setConnectionSetUp(std::function<void()> setUp) { connectionSetUp_ = std::move(setUp); }

    // app::SettingsView (UI thread).
    ConnectionInputs connectionInputs() override;
    eth::SecretText mainKeyText() override;
    void showMainWalletAddress(const std::string& address) override;
    void showMainWalletBalance(const std::string& amount, const std::string& address) override;

    // Whether the window closed after a failed save that the user chose not to retry.
    bool closedUnsaved() const { return closedUnsaved_; }

    // A named control of any page.
    template <class T = QWidget>
    T* control(const char* name) const {
        return findChild<T*>(QString::fromLatin1(name));
    }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool closedUnsaved_ = false;
    void OnFormCreate();
    void OnFormShow();
    void OnFormClose();
    void OnSettings_ClearLogClick();
    void OnSettings_SaveClick();
    // 设置密码 / 清除密码: the main key's password set, changed or removed, then the file saved.
    void OnSettings_SetPasswordClick();
    void OnSettings_ClearPasswordClick();
    // 读取: the typed key becomes the main wallet's, its balance is read in the background.
    void OnSettings_QuerySolAmountClick();
    // 测试: the endpoint in the RPC box, one log line. 选择最优节点: every endpoint of the chain
    // ranked, the fastest usable one put into the box (saved only by 保存).
    void OnSettings_TestRpc1Click();
    void OnSettings_TestRpcClick();
    // Makes the chain selected in Settings_Chain current and refills the controls that depend on
    // it: the RPC list, the home page's venues and base tokens, the token boxes of the airdrop and
    // the collection, two captions of PopupMenu1 and the native coin's name in labels and the home
    // list's header. No reconnection: that waits for 保存.
    void OnSettings_ChainChange();
    // The chain part of ShowConfig: the chain table's names into Settings_Chain, the last one
    // equal to the saved name ignoring case (else the first) selected and made current, the
    // dependent controls refilled, then a non-empty saved RPC text put into Settings_RpcAddress.
    // With no chain table installed the built-in list stays.
    void showChainConfig(const app::SettingsConfigBackup& settings);

    void runConnectionSetUp() const;

    std::function<void()> connectionSetUp_;
    ChainModel* chains_ = nullptr;          // the current chain as the pages follow it
    std::unique_ptr<ConfigSlices> config_;  // the pages' slices of the configuration
    bool shownOnce_ = false;
    QTabWidget* pageControl1_ = nullptr;
    QPlainTextEdit* logs_ = nullptr;
    QStatusBar* statusBar1_ = nullptr;
    QMenu* popupMenu1_ = nullptr;
};

}  // namespace ui
