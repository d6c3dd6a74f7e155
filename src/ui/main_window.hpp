#pragma once
// The main window TForm1: the five tab pages in PageControl1, the log pane Logs at the right and
// the status bar. It is the log writer's pane once shown, and the page side of the configuration.
#include <QWidget>

#include "app/config_file.hpp"
#include "app/logger.hpp"

class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;

namespace ui {

class TForm1 : public QWidget, public app::LogPane, public app::ConfigView {
public:
    static constexpr int kClientWidth = 1194;
    static constexpr int kClientHeight = 617;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // app::LogPane: appends one line at the end of Logs (UI thread).
    void appendLogLine(const std::string& line) override;
    // app::ConfigView: every saved control read into a record (UI thread).
    app::ConfigInfo readControls() override;
    // Applies the configuration read at start to the controls (UI thread, first show).
    void ShowConfig();

    // A named control of any page.
    template <class T = QWidget>
    T* control(const char* name) const {
        return findChild<T*>(QString::fromLatin1(name));
    }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnFormCreate();
    void OnFormShow();
    void OnFormClose();
    void OnSettings_ClearLogClick();
    void OnSettings_SaveClick();
    // The chain part of ShowConfig: selects the saved chain in Settings_Chain (the last item equal
    // to it ignoring case, else the first), then puts a non-empty saved RPC text into
    // Settings_RpcAddress. The chain table replaces the chain list and refills the dependent
    // controls here (OnSettings_ChainChange) when it arrives.
    void showChainConfig(const app::SettingsConfigBackup& settings);

    bool shownOnce_ = false;
    QTabWidget* pageControl1_ = nullptr;
    QPlainTextEdit* logs_ = nullptr;
    QStatusBar* statusBar1_ = nullptr;
    QMenu* popupMenu1_ = nullptr;
};

}  // namespace ui
