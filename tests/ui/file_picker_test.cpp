// The open-file dialog as each use shows it: the title, the filters with the use's own kind of file
// selected, and the folder it opens in (the home folder first, then that of the last file picked,
// whatever its use; a cancelled pick leaves it).
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "app/dialogs.hpp"
#include "app/readiness.hpp"
#include "features/home/home_batch.hpp"
#include "ui/file_picker.hpp"
#include "ui/home_page_view.hpp"
#include "ui/tool_page_support.hpp"
#include "ui_test_support.hpp"

namespace {

// Clicks the controls that open a file dialog and compares how each dialog was set up with a table
// of steps. The choosers installed by init() run in place of the user's pick: pick() copies the
// dialog's state into seen_ and hands back answer_, so a step sets answer_ before its click and
// reads seen_ after it. The steps share one remembered folder, so their order is part of the test.
const QStringList kKeyFilters{"文本文件 (*.txt)", "账号文件 (*.sol)", "加密钱包文件 (*.json)", "* (*)"};
const QStringList kAddressFilters{"文本文件 (*.txt)", "* (*)"};
const QStringList kPictureFilters{"图片 (*.png *.jpg *.jpeg *.gif *.webp)"};

class FilePickerTest : public QObject {
    Q_OBJECT

    uitest::TempHome home_;
    QTemporaryDir files_;
    std::unique_ptr<ui::TForm1> form_;
    app::ScriptedDialogs dialogs_;
    QString answer_;  // what the next pick returns; empty cancels

    // The dialog as it stood when the user picked.
    struct Seen {
        QString title;
        QStringList filters;
        QString selected;
        QString folder;
    };
    Seen seen_;

    QString pick() {
        // The dialog is found by its object name while the chooser runs. Without one, seen_ turns
        // empty and the title check fails, rather than a null pointer being read.
        auto* d = form_->findChild<QFileDialog*>("ImportFile");
        seen_ = d ? Seen{d->windowTitle(), d->nameFilters(), d->selectedNameFilter(), d->directory().absolutePath()}
                  : Seen{};
        return answer_;
    }
    // An empty file in a sub-folder of the test's folder.
    QString file(const char* folder, const char* name) {
        QDir(files_.path()).mkpath(folder);
        const QString path = files_.filePath(QString("%1/%2").arg(folder, name));
        // The temporary QFile closes at the end of the statement and leaves the empty file on
        // disk.
        QFile(path).open(QIODevice::WriteOnly);
        return path;
    }
    void clickOnItsPage(const char* name) {
        QWidget* target = form_->control(name);
        QVERIFY(target);
        auto* tabs = form_->findChild<QTabWidget*>();
        // A control on a page that is not current is not on screen, so its tab is brought to the
        // front before the mouse click.
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(target)) tabs->setCurrentIndex(i);
        QTest::mouseClick(target, Qt::LeftButton);
        uitest::waitForBackgroundTasks();
    }

private slots:
    void init() {
        dialogs_.clear();
        app::setDialogService(&dialogs_);
        app::setRpcClientPresent(true);
        app::setMainWalletReady(true);
        // The remembered folder outlives the form, so it is cleared here for the home-folder step
        // and again in cleanup().
        ui::forgetLastPickedFolder();
        ui::setToolFileChooser([this] { return pick(); });
        ui::HomePageView::setImportFileChooser([this] { return pick(); });
        form_ = std::make_unique<ui::TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() {
        uitest::waitForBackgroundTasks();
        form_.reset();
        home::HomeBatch::shared().resetForTests();
        // The installed choosers capture this test object, so they are taken out again.
        ui::setToolFileChooser(nullptr);
        ui::HomePageView::setImportFileChooser(nullptr);
        ui::forgetLastPickedFolder();
        app::setRpcClientPresent(false);
        app::setMainWalletReady(false);
        app::setDialogService(nullptr);
    }

    void eachUseHasItsTitleAndFiltersAndTheLastFolderIsKept() {
        const QString a = QFileInfo(file("a", "keys.txt")).absolutePath();
        const QString b = QFileInfo(file("b", "list.txt")).absolutePath();
        struct Step {
            const char* control;
            QString answer;
            const char* title;
            QStringList filters;
            QString folder;  // where the dialog opened
        };
        // Each folder is that of the last non-empty answer: step 2 opens in a because step 1
        // picked a/keys.txt, and step 6 still opens in b because step 5 returned nothing.
        const Step steps[] = {
            {"HomeBatch_Import", a + "/keys.txt", "打开账号文件", kKeyFilters, QDir(QDir::homePath()).absolutePath()},
            {"Airdrop_Improt", b + "/list.txt", "打开地址文件", kAddressFilters, a},
            {"Centralize_Import", a + "/keys.txt", "打开账号文件", kKeyFilters, b},
            {"FourMeme_Image", file("b", "logo.png"), "选择图片", kPictureFilters, a},
            {"FourMeme_ImportFromFile", "", "打开账号文件", kKeyFilters, b},  // cancelled
            {"Airdrop_Improt", "", "打开地址文件", kAddressFilters, b},
        };
        for (const Step& s : steps) {
            answer_ = s.answer;
            // Clearing this first makes a click that opens no dialog fail, instead of matching
            // what the step before recorded.
            seen_ = {};
            clickOnItsPage(s.control);
            const QByteArray at = QByteArray(s.control) + " -> " + s.title;
            QVERIFY2(seen_.title == QString(s.title), at.constData());
            QVERIFY2(seen_.filters == s.filters, at.constData());
            QVERIFY2(seen_.selected == s.filters.front(), at.constData());
            QVERIFY2(seen_.folder == s.folder, (at + " opened in " + seen_.folder.toUtf8()).constData());
        }
    }
};

}  // namespace

DRAVOLK_UI_TEST(FilePickerTest);
#include "file_picker_test.moc"
