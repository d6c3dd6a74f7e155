/*
 * Connects the page's controls to the launch controller in both directions. Clicks and buy mode
 * changes reach handlers that call the controller or adjust visibility, while the controller reads
 * and fills the page through the FourMemeView overrides. Controls are looked up by object name on
 * each call, so the view holds no copy of their values. The controls must exist before the view is
 * constructed; it attaches itself to the controller once its signals are wired and detaches on
 * destruction.
 */
#include "ui/four_meme_page_view.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/readiness.hpp"
#include "ui/file_picker.hpp"
#include "ui/tool_page_support.hpp"
#include "ui/widgets.hpp"

namespace ui {

namespace {

// These names must match the ones buildFourMemePage gives its controls. The switch has no default
// case, so a compiler's switch warning can point out an enumerator added without a name.
const char* inputName(fourmeme::Input input) {
    switch (input) {
        case fourmeme::Input::Name: return "FourMeme_Name";
        case fourmeme::Input::Symbol: return "FourMeme_Symbol";
        case fourmeme::Input::Description: return "FourMeme_Description";
        case fourmeme::Input::Twitter: return "FourMeme_Twitter";
        case fourmeme::Input::Website: return "FourMeme_Website";
        case fourmeme::Input::Telegram: return "FourMeme_Telegram";
        case fourmeme::Input::Amount: return "FourMeme_Amount";
        case fourmeme::Input::BuyPercent: return "FourMeme_BuyPercent";
        case fourmeme::Input::BuyAmount: return "FourMeme_BuyAmount";
        case fourmeme::Input::BuyMinAmount: return "FourMeme_BuyMinAmount";
        case fourmeme::Input::BuyMaxAmount: return "FourMeme_BuyMaxAmount";
    }
    return "";
}

const char* outputName(fourmeme::Output output) {
    switch (output) {
        case fourmeme::Output::TotalBuy: return "FourMeme_TotalBuy";
        case fourmeme::Output::TotalNum: return "FourMeme_TotalNum";
    }
    return "";
}

// A light frame with a plus: the box before a picture is chosen.
QPixmap placeholderPicture() {
    QPixmap p(kFourMemeImageSize, kFourMemeImageSize);
    p.fill(QColor(0xf2, 0xf2, 0xf2));
    QPainter painter(&p);
    painter.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 2));
    // The inset of 1 leaves room for the 2-pixel pen, which is centred on the line: at size 120
    // the frame runs from 1 to 119 and its outer half is not cut off.
    painter.drawRect(1, 1, kFourMemeImageSize - 2, kFourMemeImageSize - 2);
    // At size 120 the centre is 60 and the arm 20, so each stroke of the plus runs from 40 to 80.
    const int c = kFourMemeImageSize / 2, arm = kFourMemeImageSize / 6;
    painter.drawLine(c - arm, c, c + arm, c);
    painter.drawLine(c, c - arm, c, c + arm);
    return p;
}

}  // namespace

QLabel* makeFourMemeImageBox(QWidget* parent) {
    auto* box = new QLabel(parent);
    box->setObjectName("FourMeme_Image");
    box->setFixedSize(kFourMemeImageSize, kFourMemeImageSize);
    box->setScaledContents(true);  // a picture is stretched into the box
    box->setPixmap(placeholderPicture());
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

// Searches the page's whole subtree and returns null when no child has both the name and the type
// T. The template is defined in this file, so its callers have to live here too.
template <class T>
T* FourMemePageView::control(const char* name) const {
    return page_->findChild<T*>(QString::fromLatin1(name));
}

FourMemePageView::FourMemePageView(QWidget* page, fourmeme::FourMeme& controller)
    : QObject(page), page_(page), controller_(controller) {
    setObjectName("FourMeme_PageView");
    const std::pair<const char*, void (FourMemePageView::*)()> buttons[] = {
        {"FourMeme_ImportFromMain", &FourMemePageView::OnFourMeme_ImportFromMainClick},
        {"FourMeme_ImportFromFile", &FourMemePageView::OnFourMeme_ImportFromFileClick},
        {"FourMeme_Query", &FourMemePageView::OnFourMeme_QueryClick},
        {"FourMeme_CreateAmount", &FourMemePageView::OnFourMeme_CreateAmountClick},
        {"FourMeme_Start", &FourMemePageView::OnFourMeme_StartClick},
    };
    // A button that is not on the page is skipped. The handler pointer is copied into the lambda
    // because the array is gone once the constructor returns.
    for (const auto& [name, handler] : buttons)
        if (auto* b = control<QPushButton>(name))
            connect(b, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
    connect(control<QComboBox>("FourMeme_BuyModel"), &QComboBox::currentIndexChanged, this,
            [this] { OnFourMeme_BuyModelChange(); });
    // QLabel has no clicked signal, so clicks on the picture are caught by eventFilter.
    if (auto* image = control<QLabel>("FourMeme_Image")) image->installEventFilter(this);
    controller_.setView(this);
}

FourMemePageView::~FourMemePageView() {
    // Detaches only while this view is the attached one. If a second page's view has registered
    // since, clearing it here would cut off that newer view.
    if (controller_.view() == this) controller_.setView(nullptr);
}

bool FourMemePageView::eventFilter(QObject* watched, QEvent* event) {
    // The type test comes first because the cast to QMouseEvent is valid only for mouse events.
    // Acting on release of the left button leaves other buttons to the default handling.
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == "FourMeme_Image" &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnFourMeme_ImageClick();
        // Returning true stops the event here, so the label does not process the release as well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- handlers

void FourMemePageView::OnFourMeme_ImageClick() { controller_.ImportImage(); }

void FourMemePageView::OnFourMeme_ImportFromMainClick() {
    // Does nothing unless CheckInit returns true.
    if (app::CheckInit()) controller_.LoadFromMain();
}

void FourMemePageView::OnFourMeme_ImportFromFileClick() {
    if (app::CheckInit()) controller_.LoadFromFile();
}

void FourMemePageView::OnFourMeme_QueryClick() {
    // The keys are gathered before the button is disabled and the work starts, and the lambda owns
    // the list. Editing the memo afterwards does not change which keys this query uses.
    std::vector<eth::PrivateKey> keys = controller_.getAccountFromMemo();
    runWithButtonDisabled(control<QPushButton>("FourMeme_Query"),
                          [this, keys = std::move(keys)] { controller_.QueryETH(keys); });
}

void FourMemePageView::OnFourMeme_CreateAmountClick() { controller_.BuildAmount(); }

void FourMemePageView::OnFourMeme_StartClick() {
    // Checked before the button is touched, so a refused start leaves it as it was.
    if (!app::CheckInit()) return;
    runWithButtonDisabled(control<QPushButton>("FourMeme_Start"), [this] { controller_.Start(); });
}

// Sets the visibility of each mode's controls on every call, so the result does not depend on the
// previous mode. In the random mode, for example, the minimum and maximum appear while the
// percentage and the fixed amount are hidden. The comparison relies on the fourmeme constants
// following the order of the drop-down's entries.
void FourMemePageView::OnFourMeme_BuyModelChange() {
    const int mode = buyModelIndex();
    auto show = [this](const char* name, bool visible) {
        QLineEdit* e = control<QLineEdit>(name);
        e->setVisible(visible);
        editLabel(e)->setVisible(visible);
    };
    control<QComboBox>("FourMeme_BuyPercent")->setVisible(mode == fourmeme::kPercent);
    control<QLabel>("FourMeme_BuyPercent_Label")->setVisible(mode == fourmeme::kPercent);
    show("FourMeme_BuyAmount", mode == fourmeme::kFixed);
    show("FourMeme_BuyMinAmount", mode == fourmeme::kRandom);
    show("FourMeme_BuyMaxAmount", mode == fourmeme::kRandom);
}

// ---- fourmeme::FourMemeView

std::string FourMemePageView::text(fourmeme::Input input) const { return ss(controlText(control(inputName(input)))); }

void FourMemePageView::setText(fourmeme::Output output, const std::string& text) {
    setControlText(control(outputName(output)), qs(text));
}

// A position in the drop-down's list, or -1 with nothing selected, so its entries must stay in the
// order the controller expects.
int FourMemePageView::raisedTokenIndex() const { return control<QComboBox>("FourMeme_RaisedToken")->currentIndex(); }
// Unlike the raised token, the tag goes to the controller as its displayed text, so rewording an
// entry changes the value passed on.
std::string FourMemePageView::tagText() const { return ss(control<QComboBox>("FourMeme_Tag")->currentText()); }
bool FourMemePageView::launchTimeChosen() const { return control<QCheckBox>("FourMeme_Extra")->isChecked(); }

int64_t FourMemePageView::startTimeMs() const {
    // The time shown is local, and the result counts milliseconds from the UTC epoch: 08:00:00 at
    // UTC+8 gives the value of midnight UTC.
    return control<QDateTimeEdit>("FourMeme_StartTime")->dateTime().toMSecsSinceEpoch();
}

// The tooltip doubles as storage for the chosen path, since a pixmap does not remember its file.
// Changing the tooltip elsewhere would change what the controller reads.
std::string FourMemePageView::imagePath() const { return ss(control<QLabel>("FourMeme_Image")->toolTip()); }

void FourMemePageView::showImage(const std::string& path) {
    auto* box = control<QLabel>("FourMeme_Image");
    QPixmap picture(qs(path));
    // A file Qt cannot decode leaves the previous picture on show, but its path is stored all the
    // same and is what imagePath returns.
    if (!picture.isNull()) box->setPixmap(picture);
    box->setToolTip(qs(path));
}

int FourMemePageView::buyModelIndex() const { return control<QComboBox>("FourMeme_BuyModel")->currentIndex(); }

std::vector<std::string> FourMemePageView::keyLines() const {
    return memoLines(control<QPlainTextEdit>("FourMeme_Keys"));
}

void FourMemePageView::setKeyLines(const std::vector<std::string>& lines) {
    setMemoLines(control<QPlainTextEdit>("FourMeme_Keys"), lines);
}

std::optional<std::string> FourMemePageView::chooseImportFile() { return chooseToolFile(page_); }

// The Picture use puts the image title and patterns on the shared dialog.
std::optional<std::string> FourMemePageView::choosePicture() { return chooseToolFile(page_, FileUse::Picture); }

}  // namespace ui
