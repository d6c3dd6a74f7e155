#include "ui/main_window.hpp"

#include <iostream>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>

#include "app/background.hpp"
#include "app/config_file.hpp"
#include "app/dialogs.hpp"
#include "app/ui_thread.hpp"
#include "ui/pages.hpp"
#include "ui/widgets.hpp"

namespace ui {

namespace {

constexpr const char* kStatusText = "dravolk.app  |  使用说明  v.1.1.1";

QIcon programIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x6f, 0xeb));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(40);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("D"));
    return QIcon(pixmap);
}

// Texts saved from and applied to a control by name, in the order they are applied.
struct TextBinding {
    const char* control;
    std::string& (*field)(app::ConfigInfo&);
};

#define BIND(name, member) {name, [](app::ConfigInfo& c) -> std::string& { return c.member; }}
const TextBinding kSettingsTexts[] = {
    BIND("Settings_ProxyPort", settingsPage.ProxyPort),
    BIND("Settings_PrivateKey", settingsPage.PrivateKey),
};
const TextBinding kPageTexts[] = {
    BIND("HomeBatch_BuySlippage", homePage.BuySlippage),
    BIND("HomeBatch_SellSlippage", homePage.SellSlippage),
    BIND("HomeBatch_BuyPercent", homePage.BuyPercent),
    BIND("HomeBatch_SellPercent", homePage.SellPercent),
    BIND("HomeBatch_BuyAmount", homePage.BuyAmount),
    BIND("HomeBatch_SellAmount", homePage.SellAmount),
    BIND("AutoControl_BuyPrice", autoBuyPage.TargetPrice),
    BIND("AutoControl_BuyMinAmount", autoBuyPage.MinBalance),
    BIND("AutoControl_BuyMaxAmount", autoBuyPage.MaxBalance),
    BIND("AutoControl_BuyTimeMin", autoBuyPage.MinSpace),
    BIND("AutoControl_BuyTimeMax", autoBuyPage.MaxSpace),
    BIND("AutoControl_BuySlippage", autoBuyPage.Slippage),
    BIND("AutoControl_SellPrice", autoSellPage.TargetPrice),
    BIND("AutoControl_SellMinAmount", autoSellPage.MinBalance),
    BIND("AutoControl_SellMaxAmount", autoSellPage.MaxBalance),
    BIND("AutoControl_SellPercentMin", autoSellPage.MinPercent),
    BIND("AutoControl_SellPercentMax", autoSellPage.MaxPercent),
    BIND("AutoControl_SellTimeMin", autoSellPage.MinSpace),
    BIND("AutoControl_SellTimeMax", autoSellPage.MaxSpace),
    BIND("AutoControl_SellSlippage", autoSellPage.Slippage),
    BIND("FourMeme_Name", fourMemePage.Name),
    BIND("FourMeme_Symbol", fourMemePage.Symbol),
    BIND("FourMeme_Description", fourMemePage.Description),
    BIND("FourMeme_Telegram", fourMemePage.Telegram),
    BIND("FourMeme_Website", fourMemePage.Website),
    BIND("FourMeme_Twitter", fourMemePage.Twitter),
    BIND("FourMeme_Gas", fourMemePage.Gas),
    BIND("FourMeme_Amount", fourMemePage.FirstBuyAmount),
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
    popupMenu1_ = buildPopupMenu(this);
    const std::tuple<const char*, const char*> sheets[] = {
        {"TabSheet_HomeBatch", "主页"},     {"TabSheet_AutoControl", "自动控盘"}, {"TabSheet_CommonTools", "常用工具"},
        {"TabSheet_FourMeme", "Four开盘"}, {"TabSheet_Settings", "设置"},
    };
    for (const auto& [name, caption] : sheets) {
        auto* sheet = new QWidget;
        sheet->setObjectName(name);
        pageControl1_->addTab(sheet, QString::fromUtf8(caption));
    }
    buildHomePage(pageControl1_->widget(0), popupMenu1_);
    buildAutoControlPage(pageControl1_->widget(1));
    buildCommonToolsPage(pageControl1_->widget(2));
    buildFourMemePage(pageControl1_->widget(3));
    buildSettingsPage(pageControl1_->widget(4));
    pageControl1_->setCurrentIndex(0);

    logs_ = new QPlainTextEdit(this);
    logs_->setObjectName("Logs");
    logs_->setGeometry(792, 8, 398, 592);
    logs_->setReadOnly(true);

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
    statusBar1_->addWidget(new QWidget(statusBar1_), 1);
    statusBar1_->addWidget(panel);
    statusBar1_->addWidget(new QWidget(statusBar1_), 1);

    auto* importFile = new QFileDialog(this, QStringLiteral("打开账号文件"));
    importFile->setObjectName("ImportFile");
    importFile->setDefaultSuffix(QStringLiteral("sol"));
    importFile->setNameFilter(QStringLiteral("(*.sol)"));
    importFile->setFileMode(QFileDialog::ExistingFile);

    QObject::connect(control<QPushButton>("Settings_ClearLog"), &QPushButton::clicked, this,
                     [this] { OnSettings_ClearLogClick(); });
    QObject::connect(control<QPushButton>("Settings_Save"), &QPushButton::clicked, this,
                     [this] { OnSettings_SaveClick(); });
    QObject::connect(control<QPushButton>("Settings_QuerySolAmount"), &QPushButton::clicked, this,
                     [this] { OnSettings_QuerySolAmountClick(); });
    QObject::connect(control<QComboBox>("Settings_Chain"), &QComboBox::currentIndexChanged, this,
                     [this] { OnSettings_ChainChange(); });

    OnFormCreate();
}

TForm1::~TForm1() { app::logWriter().detach(this); }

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
    app::runInBackground(app::runInitConfigHook);  // InitConfig: the window stays usable meanwhile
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
    app::runInBackground([this] { app::SaveAndInitConfig(*this); });
}

void TForm1::appendLogLine(const std::string& line) { logs_->appendPlainText(QString::fromStdString(line)); }

void TForm1::appendLogLines(const std::vector<std::string>& lines) {
    // One append for the whole batch: the pane lays out once instead of once per line.
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    if (!lines.empty()) logs_->appendPlainText(QString::fromStdString(text));
}

app::ConfigInfo TForm1::readControls() {
    app::ConfigInfo c;
    for (const auto& b : kSettingsTexts) b.field(c) = ss(controlText(control(b.control)));
    for (const auto& b : kPageTexts) b.field(c) = ss(controlText(control(b.control)));
    c.settingsPage.UseProxy = control<QCheckBox>("Settings_UseProxy")->isChecked();
    c.settingsPage.ChainName = ss(control<QComboBox>("Settings_Chain")->currentText());
    c.settingsPage.RpcText = ss(control<QComboBox>("Settings_RpcAddress")->currentText());
    c.homePage.TokenAddress = ss(control<QLineEdit>("HomeBatch_Token")->text());
    c.homePage.Router = control<QComboBox>("HomeBatch_Router")->currentIndex();
    c.homePage.BuyModel = control<QComboBox>("HomeBatch_BuyModel")->currentIndex();
    c.homePage.SellModel = control<QComboBox>("HomeBatch_SellModel")->currentIndex();
    c.autoSellPage.Mode = control<QComboBox>("AutoControl_SellMode")->currentIndex();
    c.fourMemePage.RaisedToken = control<QComboBox>("FourMeme_RaisedToken")->currentIndex();
    c.fourMemePage.Tag = control<QComboBox>("FourMeme_Tag")->currentIndex();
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
    showChainConfig(c.settingsPage);
    if (QString token = qs(c.homePage.TokenAddress).trimmed(); !token.isEmpty())
        control<QLineEdit>("HomeBatch_Token")->setText(token);
    for (const auto& b : kPageTexts) applyText(b);
    auto applyIndex = [&](const char* name, int index) {
        auto* combo = control<QComboBox>(name);
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
    };
    applyIndex("FourMeme_RaisedToken", c.fourMemePage.RaisedToken);
    applyIndex("FourMeme_Tag", c.fourMemePage.Tag);
}

}  // namespace ui
