// The Four开盘 page offscreen: the form's controls with their captions, hints and defaults, the
// buy mode's visibility rule, the picture box (the four formats load; the hint holds the path; the
// size limit's log lines) and the launch button, disabled while a launch runs against a scripted
// launchpad.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <thread>

#include "../features/four_meme_fakes.hpp"
#include "../features/tool_fakes.hpp"
#include "app/readiness.hpp"
#include "features/home/home_batch.hpp"
#include "features/launch/four_meme.hpp"
#include "local_http_server.hpp"
#include "ui/four_meme_page_view.hpp"
#include "ui/tool_page_support.hpp"
#include "ui/widgets.hpp"
#include "ui_test_support.hpp"

using namespace tooltest;

namespace {

// Drives the token launch page of a real form through its named controls and reads the results
// back from widgets and log lines. init() starts a local HTTP server, puts its address into
// launch_ and hands that session to the shared launch controller, so a click on the launch button
// ends in the handler defined here. The handler holds its reply until release_ is set, which lets
// a test look at the page in the middle of a launch. File picks return chosen_, so a test sets it
// before it clicks the picture.
class FourMemePageTest : public QObject {
    Q_OBJECT

    uitest::TempHome home_;
    std::unique_ptr<ui::TForm1> form_;
    app::ScriptedDialogs dialogs_;
    TempDir dir_;
    // The path the next pick returns; an empty string counts as a cancelled pick.
    std::string chosen_;
    app::Session launch_;
    std::unique_ptr<nettest::LocalHttpServer> pad_;
    // Atomic because the server's handler polls it while the test sets it from its own thread.
    std::atomic<bool> release_{false};

    template <class T = QWidget>
    T* w(const char* name) const {
        return form_->control<T>(name);
    }
    QString text(const char* name) const { return ui::controlText(w(name)); }
    // last() needs a non-empty list, so call this once something has been logged.
    QString lastLog() const { return uitest::body(uitest::logLines(*form_).last()); }
    void clickImage() {
        QTest::mouseClick(w<QLabel>("FourMeme_Image"), Qt::LeftButton);
        uitest::waitForBackgroundTasks();
    }

private slots:
    void init() {
        release_ = false;
        // The launchpad answers the nonce request once the test lets it, and refuses it.
        pad_ = std::make_unique<nettest::LocalHttpServer>([this](nettest::Exchange& ex) {
            while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The msg text comes back in the page's log after the login failure prefix, which is
            // how the launch test knows that this reply was read.
            ex.reply(200, R"({"code":1,"msg":"closed for today","data":""})");
        });
        launch_ = {};
        launch_.chain = testChain();
        launch_.mainKey = std::make_shared<const eth::PrivateKey>(keyOf(3));
        // The address is known once the server exists, so pad_ is made before the session is
        // filled in.
        launch_.pad.baseUrl = pad_->url("");
        fourmeme::FourMeme::shared().resetForTests();
        // The provider returns a copy of launch_ and captures this object; cleanup() puts
        // app::currentSession back before the object can go away.
        fourmeme::FourMeme::shared().setContextProvider([this] { return launch_; });
        dialogs_.clear();
        app::setDialogService(&dialogs_);
        app::setRpcClientPresent(true);
        app::setMainWalletReady(true);
        ui::setToolFileChooser([this] { return QString::fromStdString(chosen_); });
        form_ = std::make_unique<ui::TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        // Set before the wait, because a test that stopped early may have left the handler holding
        // a reply, and the launch behind it could not finish.
        release_ = true;
        uitest::waitForBackgroundTasks();
        form_.reset();
        // The server goes after the background tasks have ended, so no launch is still talking to
        // it.
        pad_.reset();
        home::HomeBatch::shared().resetForTests();
        fourmeme::FourMeme::shared().setContextProvider(app::currentSession);
        ui::setToolFileChooser(nullptr);
        app::setRpcClientPresent(false);
        app::setMainWalletReady(false);
        app::setDialogService(nullptr);
    }

    void theFormHasItsControlsCaptionsHintsAndDefaults() {
        // The trailing blanks in some captions belong to the expected text, since QCOMPARE matches
        // the strings exactly.
        const std::tuple<const char*, const char*, const char*> edits[] = {
            {"FourMeme_Name", "Token名称", "必填"},         {"FourMeme_Symbol", "Token符号", "必填"},
            {"FourMeme_Description", "描述信息", "必填"},   {"FourMeme_Twitter", "Twitter  ", "可选"},
            {"FourMeme_Website", "网站   ", "可选"},        {"FourMeme_Telegram", "Telegram", "可选"},
            {"FourMeme_Amount", "买入金额       ", "可选"},
        };
        for (const auto& [name, label, hint] : edits) {
            auto* e = w<QLineEdit>(name);
            // Ends the test with the control's name when it is not found; the lines below use the
            // pointer unchecked.
            QVERIFY2(e, name);
            QCOMPARE(ui::editLabel(e)->text(), QString::fromUtf8(label));
            QCOMPARE(e->placeholderText(), QString::fromUtf8(hint));
            QVERIFY(e->text().isEmpty());
        }
        auto items = [this](const char* name) {
            QStringList out;
            auto* c = w<QComboBox>(name);
            for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
            return out;
        };
        QCOMPARE(items("FourMeme_Gas"), QStringList({"自动", "0.01", "1", "2", "10"}));
        QCOMPARE(text("FourMeme_Gas"), QString("自动"));
        QCOMPARE(items("FourMeme_RaisedToken"),
                 QStringList({"BNB", "CAKE", "WHY", "USDT", "BNX", "LisUSD", "THENA", "SHELL"}));
        QCOMPARE(w<QComboBox>("FourMeme_RaisedToken")->currentText(), QString("BNB"));
        QCOMPARE(items("FourMeme_Tag"), QStringList({"Meme", "AI", "Defi", "Games", "Infra", "De-Sci", "Social",
                                                     "Depin", "Charity", "Others"}));
        QCOMPARE(w<QComboBox>("FourMeme_Tag")->currentText(), QString("Meme"));
        QVERIFY(!w<QCheckBox>("FourMeme_Extra")->isChecked());
        QCOMPARE(w<QCheckBox>("FourMeme_Extra")->text(), QString("交易时间"));
        QCOMPARE(w<QDateTimeEdit>("FourMeme_StartTime")->displayFormat(), QString("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(w<QCheckBox>("FourMeme_Sync")->isChecked());
        QCOMPARE(w<QCheckBox>("FourMeme_Sync")->text(), QString("创建成功同步到主页"));
        QCOMPARE(w<QLabel>("FourMeme_ImageSuggestion")->text(),
                 QString("支持图片格式： WEBP / PNG / GIF/ JPG和JPEG\n\n建议尺寸： <5M"));
        auto* image = w<QLabel>("FourMeme_Image");
        // Holds while the label is a direct child of the group box. With another container between
        // them the cast would give null.
        QCOMPARE(qobject_cast<QGroupBox*>(image->parentWidget())->title(), QString("Token图标"));
        QVERIFY(image->toolTip().isEmpty());
        // The box shows a picture before any pick, while the hint is still empty.
        QVERIFY(!image->pixmap().isNull());
        QCOMPARE(w<QPushButton>("FourMeme_Start")->text(), QString("开盘并买入"));
        QCOMPARE(items("FourMeme_BuyModel"), QStringList({"按比例买入", "指定金额", "随机金额"}));
        QCOMPARE(items("FourMeme_BuyPercent"), QStringList({"50", "10", "20", "80", "100"}));
        QVERIFY(w<QPlainTextEdit>("FourMeme_Keys")->lineWrapMode() == QPlainTextEdit::NoWrap);
    }

    void theBuyModeShowsItsFields() {
        auto* mode = w<QComboBox>("FourMeme_BuyModel");
        struct Case {
            int mode;
            bool percent, amount, range;
        };
        // Mode 0 comes last, so its percentage fields have to come back after two other modes have
        // hidden them.
        const Case cases[] = {{1, false, true, false}, {2, false, false, true}, {0, true, false, false}};
        for (const Case& c : cases) {
            mode->setCurrentIndex(c.mode);
            // isHidden() tells whether the widget itself was hidden, so the check works although
            // its tab page may not be the current one; isVisible() would be false there in any
            // mode.
            QCOMPARE(!w("FourMeme_BuyPercent")->isHidden(), c.percent);
            QCOMPARE(!w("FourMeme_BuyPercent_Label")->isHidden(), c.percent);
            QCOMPARE(!w("FourMeme_BuyAmount")->isHidden(), c.amount);
            QCOMPARE(!ui::editLabel(w("FourMeme_BuyAmount"))->isHidden(), c.amount);
            QCOMPARE(!w("FourMeme_BuyMinAmount")->isHidden(), c.range);
            QCOMPARE(!ui::editLabel(w("FourMeme_BuyMaxAmount"))->isHidden(), c.range);
        }
    }

    void thePictureBoxLoadsTheFourFormatsAndLogsTheSizeLimit() {
        // The length is given because the data holds zero bytes; built from the literal alone, the
        // string would stop after its first 7 bytes.
        const std::string gif(
            "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
            "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
            43);
        std::vector<std::pair<std::string, QSize>> pictures;
        // Qt writes these three formats itself. It has no GIF writer, which is why that picture
        // comes from the bytes above.
        for (const char* format : {"PNG", "JPEG", "WEBP"}) {
            QImage picture(48, 24, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            // Creates an empty file to get a path, which save() then fills. The format's name
            // serves as the ending, so upper-case endings such as logo.PNG are loaded too.
            const std::string path = dir_.write(std::string("logo.") + format, "");
            QVERIFY2(picture.save(QString::fromStdString(path), format), format);
            pictures.emplace_back(path, QSize(48, 24));
        }
        pictures.emplace_back(dir_.write("logo.gif", gif), QSize(1, 1));
        for (const auto& [path, size] : pictures) {
            chosen_ = path;
            clickImage();
            auto* image = w<QLabel>("FourMeme_Image");
            QCOMPARE(image->toolTip(), QString::fromStdString(path));
            QCOMPARE(image->pixmap().size(), size);
            // The label keeps its fixed size whatever the picture measures, whether 48x24 or 1x1.
            QCOMPARE(image->size(), QSize(ui::kFourMemeImageSize, ui::kFourMemeImageSize));
            QCOMPARE(lastLog(), QString::fromStdString("文件路径:" + path));
        }
        // 5 * 1024 * 1024 = 5242880 bytes, so a file of exactly 5M is already reported as too
        // large. Its path still goes into the hint, as the check after the log line shows.
        fourtest::PictureFile exact(5242880, "exact.png");
        chosen_ = exact.path;
        clickImage();
        QCOMPARE(lastLog(), QString("图片不能超过5M，当前 5242880"));
        QCOMPARE(w<QLabel>("FourMeme_Image")->toolTip(), QString::fromStdString(exact.path));
        // The number of lines is compared, because the last line would read the same whether a
        // cancelled pick logged nothing or the old message again.
        const int lines = uitest::logLines(*form_).size();
        chosen_.clear();  // cancelled
        clickImage();
        QCOMPARE(uitest::logLines(*form_).size(), lines);
        QCOMPARE(w<QLabel>("FourMeme_Image")->toolTip(), QString::fromStdString(exact.path));
    }

    void theLaunchButtonIsDisabledWhileALaunchRuns() {
        // With name, symbol and picture filled in, the launch gets as far as the login request
        // that the handler holds back.
        ui::setControlText(w("FourMeme_Name"), "Page Launch");
        ui::setControlText(w("FourMeme_Symbol"), "PAGE");
        fourtest::PictureFile picture(64, "page.png");
        chosen_ = picture.path;
        clickImage();
        auto* start = w<QPushButton>("FourMeme_Start");
        QTest::mouseClick(start, Qt::LeftButton);
        // Checked before any wait, so the click itself has to disable the button; a second click
        // cannot slip in before the background work begins.
        QVERIFY(!start->isEnabled());
        // qWait() runs the event loop, so a launch that had ended too early would get its chance
        // to enable the button again.
        QTest::qWait(100);
        QVERIFY(!start->isEnabled());  // still waiting for the launchpad
        // Has to come before the wait, which would otherwise sit on a launch whose reply is still
        // held back.
        release_ = true;
        uitest::waitForBackgroundTasks();
        QVERIFY(start->isEnabled());
        QCOMPARE(lastLog(), QString("登录失败：closed for today"));

        // A form check ends the launch at once, and the button comes back.
        ui::setControlText(w("FourMeme_Website"), "http://page.io");
        QTest::mouseClick(start, Qt::LeftButton);
        uitest::waitForBackgroundTasks();
        QVERIFY(start->isEnabled());
        QCOMPARE(lastLog(), QString("网站格式错误,必须以https://开始"));
    }
};

}  // namespace

DRAVOLK_UI_TEST(FourMemePageTest);
#include "four_meme_page_test.moc"
