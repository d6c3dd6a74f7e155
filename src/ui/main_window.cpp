#include "ui/main_window.hpp"

#include <iostream>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include "app/background.hpp"
#include "app/config_file.hpp"
#include "app/dialogs.hpp"
#include "app/main_wallet.hpp"
#include "app/ui_thread.hpp"
#include "app/version.hpp"
#include "ui/chain_model.hpp"
#include "ui/config_slice.hpp"
#include "ui/pages.hpp"
#include "ui/widgets.hpp"

namespace ui {

namespace {

// The links of the status bar; 关于 shows the version and commit of this build.
constexpr const char* kStatusText =
    "dravolk.app&nbsp;&nbsp;|&nbsp;&nbsp;使用说明&nbsp;&nbsp;|&nbsp;&nbsp;<a href=\"about\">关于</a>&nbsp;&nbsp;v.1.1.1";

// The program's icon (resources/dravolk.svg, rendered at build time and built in).
QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/dravolk-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The settings page's texts saved from and applied to its controls, in the order they are applied.
struct TextBinding {
    const char* control;
    std::string& (*field)(app::ConfigInfo&);
};

#define BIND(name, member)                                                \
    {                                                                     \
        name, [](app::ConfigInfo& c) -> std::string& { return c.member; } \
    }
const TextBinding kSettingsTexts[] = {
    BIND("Settings_ProxyPort", settingsPage.ProxyPort),
};
#undef BIND

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("Dravolk"));
    setWindowIcon(programIcon());

    pageControl1_ = new QTabWidget(this);
    pageControl1_->setObjectName("PageControl1");
    pageControl1_->setGeometry(8, 8, 776, 592);
    // Tabs drawn as buttons: a framed, raised face each, apart from one another, the chosen one
    // pressed in; no tab base line.
    pageControl1_->tabBar()->setDrawBase(false);
    pageControl1_->tabBar()->setStyleSheet(
        QStringLiteral("QTabBar::tab { border: 1px solid palette(dark); border-radius: 3px; padding: 4px 14px;"
                       " margin: 0 4px 4px 0; background: palette(button); }"
                       "QTabBar::tab:selected { background: palette(mid); border-style: inset; }"
                       "QTabBar::tab:hover:!selected { background: palette(light); }"));
    popupMenu1_ = buildPopupMenu(this);
    chains_ = new ChainModel(this);
    config_ = std::make_unique<ConfigSlices>();
    const PageLinks links{*chains_, *config_};
    const std::tuple<const char*, const char*> sheets[] = {
        {"TabSheet_HomeBatch", "主页"},    {"TabSheet_AutoControl", "自动控盘"}, {"TabSheet_CommonTools", "常用工具"},
        {"TabSheet_FourMeme", "Four开盘"}, {"TabSheet_Settings", "设置"},        {"TabSheet_Journal", "交易记录"},
    };
    for (const auto& [name, caption] : sheets) {
        auto* sheet = new QWidget;
        sheet->setObjectName(name);
        pageControl1_->addTab(sheet, QString::fromUtf8(caption));
    }
    buildHomePage(pageControl1_->widget(0), popupMenu1_, links);
    buildAutoControlPage(pageControl1_->widget(1), links);
    buildCommonToolsPage(pageControl1_->widget(2), links);
    buildFourMemePage(pageControl1_->widget(3), links);
    buildSettingsPage(pageControl1_->widget(4));
    buildJournalPage(pageControl1_->widget(5));
    pageControl1_->setCurrentIndex(0);

    logs_ = new QPlainTextEdit(this);
    logs_->setObjectName("Logs");
    logs_->setGeometry(792, 8, 398, 592);
    logs_->setReadOnly(true);
    // The oldest lines go first: a long run keeps the newest kLogPaneLines in the pane (the log
    // file keeps them all).
    logs_->setMaximumBlockCount(kLogPaneLines);
    // Following the end is a state of its own (the pane's "follow" property), as in a terminal: the
    // pane lays out wrapped lines later than they are appended, so "at the end" cannot be judged at
    // the append. The user scrolling up ends it; scrolling back to the end starts it again.
    QScrollBar* scroll = logs_->verticalScrollBar();
    logs_->setProperty("follow", true);
    connect(scroll, &QScrollBar::valueChanged, logs_,
            [pane = logs_, scroll](int value) { pane->setProperty("follow", value >= scroll->maximum()); });
    connect(scroll, &QScrollBar::rangeChanged, logs_, [pane = logs_, scroll](int, int max) {
        if (pane->property("follow").toBool()) scroll->setValue(max);
    });

    statusBar1_ = new QStatusBar(this);
    statusBar1_->setObjectName("StatusBar1");
    statusBar1_->setSizeGripEnabled(false);
    statusBar1_->setGeometry(0, kClientHeight - 18, kClientWidth, 18);
    auto* panel = new QLabel(QString::fromUtf8(kStatusText), statusBar1_);
    panel->setObjectName("StatusBar1_Panel");
    panel->setFixedWidth(300);
    panel->setContentsMargins(0, 0, 0, 0);
    QFont small = panel->font();
    small.setPixelSize(11);
    panel->setFont(small);
    statusBar1_->setContentsMargins(0, 0, 0, 0);
    statusBar1_->setStyleSheet(QStringLiteral("QStatusBar::item { border: none; }"));
    panel->setAlignment(Qt::AlignCenter);
    panel->setTextFormat(Qt::RichText);
    QObject::connect(panel, &QLabel::linkActivated, this, [](const QString& link) {
        if (link == QLatin1String("about"))
            app::ShowMessage(std::string("Dravolk\n版本 ") + app::programVersion() + "\n提交 " + app::programCommit());
    });
    statusBar1_->addWidget(new QWidget(statusBar1_), 1);
    statusBar1_->addWidget(panel);
    statusBar1_->addWidget(new QWidget(statusBar1_), 1);

    // Titled, filtered and placed for each use when it opens (file_picker.hpp).
    auto* importFile = new QFileDialog(this, QStringLiteral("打开账号文件"));
    importFile->setObjectName("ImportFile");
    importFile->setFileMode(QFileDialog::ExistingFile);

    QObject::connect(control<QPushButton>("Settings_ClearLog"), &QPushButton::clicked, this,
                     [this] { OnSettings_ClearLogClick(); });
    QObject::connect(control<QPushButton>("Settings_Save"), &QPushButton::clicked, this,
                     [this] { OnSettings_SaveClick(); });
    QObject::connect(control<QPushButton>("Settings_SetPassword"), &QPushButton::clicked, this,
                     [this] { OnSettings_SetPasswordClick(); });
    QObject::connect(control<QPushButton>("Settings_ClearPassword"), &QPushButton::clicked, this,
                     [this] { OnSettings_ClearPasswordClick(); });
    QObject::connect(control<QPushButton>("Settings_QuerySolAmount"), &QPushButton::clicked, this,
                     [this] { OnSettings_QuerySolAmountClick(); });
    QObject::connect(control<QPushButton>("Settings_TestRpc1"), &QPushButton::clicked, this,
                     [this] { OnSettings_TestRpc1Click(); });
    QObject::connect(control<QPushButton>("Settings_TestRpc"), &QPushButton::clicked, this,
                     [this] { OnSettings_TestRpcClick(); });
    QObject::connect(control<QComboBox>("Settings_Chain"), &QComboBox::currentIndexChanged, this,
                     [this] { OnSettings_ChainChange(); });
    // The balance read again after the batches that may move the main wallet's coins.
    app::followMainSol(
        [this](const std::string& amount) { control<QLineEdit>("Settings_WalletAmount")->setText(qs(amount)); });

    OnFormCreate();
}

TForm1::~TForm1() {
    app::followMainSol(nullptr);
    app::logWriter().detach(this);
}

void TForm1::OnFormCreate() {
    // Fixed single border with system menu and minimise, no maximise; the size is the client size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    OnFormShow();
}

void TForm1::closeEvent(QCloseEvent* event) {
    OnFormClose();
    event->accept();
}

void TForm1::OnFormShow() {
    if (shownOnce_) return;  // a restore after minimising re-reads nothing
    shownOnce_ = true;
    app::logWriter().attach(this);
    app::UiThread::sync([this] { ShowConfig(); });
    // InitConfig: the window stays usable meanwhile. The task holds its own copy of the set-up, so
    // it never reads this window's members while the window is being taken down.
    app::runInBackground([setUp = connectionSetUp_] {
        if (setUp) setUp();
    });
}

void TForm1::runConnectionSetUp() const {
    if (connectionSetUp_) connectionSetUp_();
}

void TForm1::OnFormClose() {
    // The changes of this run are only in the controls: a failed save is not passed over in silence.
    std::string error;
    while (!app::SaveConfig(*this, &error)) {
        if (!app::AskYesNo("保存配置失败:" + error + "\n是否重试？选择“否”将直接关闭，本次的修改不会保存。")) {
            std::cerr << "dravolk: the configuration was not saved: " << error << "\n";
            closedUnsaved_ = true;
            return;
        }
    }
}

void TForm1::OnSettings_ClearLogClick() { logs_->clear(); }

void TForm1::OnSettings_SaveClick() {
    app::runInBackground([this] {
        app::SaveConfig(*this);
        runConnectionSetUp();
    });
}

void TForm1::appendLogLine(const std::string& line) { appendLogLines({line}); }

void TForm1::appendLogLines(const std::vector<std::string>& lines) {
    // One append for the whole batch: the pane lays out once instead of once per line.
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    if (lines.empty()) return;
    // Whether the pane follows is decided before the append, whatever the append does to the bar.
    const bool follow = logs_->property("follow").toBool();
    logs_->appendPlainText(QString::fromStdString(text));
    if (follow) {
        logs_->setProperty("follow", true);
        logs_->verticalScrollBar()->setValue(logs_->verticalScrollBar()->maximum());
    }
}

app::ConfigInfo TForm1::readControls() {
    app::ConfigInfo c;
    for (const auto& b : kSettingsTexts) b.field(c) = ss(controlText(control(b.control)));
    c.settingsPage.PrivateKey = mainKeyText();
    c.settingsPage.UseProxy = control<QCheckBox>("Settings_UseProxy")->isChecked();
    c.settingsPage.ChainName = ss(control<QComboBox>("Settings_Chain")->currentText());
    c.settingsPage.RpcText = ss(control<QComboBox>("Settings_RpcAddress")->currentText());
    config_->save(c);  // every other page's own slice
    return c;
}

void TForm1::ShowConfig() {
    app::ConfigInfo c = app::loadedConfig();
    auto applyText = [&](const TextBinding& b) {
        const std::string& value = b.field(c);
        if (!value.empty()) setControlText(control(b.control), qs(value));
    };
    control<QCheckBox>("Settings_UseProxy")->setChecked(c.settingsPage.UseProxy);
    for (const auto& b : kSettingsTexts) applyText(b);
    if (const std::string_view key = c.settingsPage.PrivateKey.view(); !key.empty())
        setControlText(control("Settings_PrivateKey"), QString::fromUtf8(key.data(), qsizetype(key.size())));
    showChainConfig(c.settingsPage);
    config_->apply(c);  // every other page applies its own slice
}

}  // namespace ui
