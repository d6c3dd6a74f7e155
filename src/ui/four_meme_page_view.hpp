#pragma once
// The Four开盘 page's side of the launch controller: the controller's view over the page's named
// controls, the picture box and the page's event handlers, with the buy mode's visibility rule.
// Built with the page; it attaches itself to the process-wide FourMeme and detaches when the page
// goes.
#include <QObject>

#include "features/launch/four_meme.hpp"

class QLabel;
class QWidget;

namespace ui {

// The picture box's size on the page; a chosen picture is scaled into it.
inline constexpr int kFourMemeImageSize = 120;

class FourMemePageView : public QObject, public fourmeme::FourMemeView {
public:
    FourMemePageView(QWidget* page, fourmeme::FourMeme& controller);
    ~FourMemePageView() override;

    // fourmeme::FourMemeView
    std::string text(fourmeme::Input input) const override;
    void setText(fourmeme::Output output, const std::string& text) override;
    int raisedTokenIndex() const override;
    std::string tagText() const override;
    bool launchTimeChosen() const override;
    int64_t startTimeMs() const override;
    std::string imagePath() const override;
    void showImage(const std::string& path) override;
    int buyModelIndex() const override;
    std::vector<std::string> keyLines() const override;
    void setKeyLines(const std::vector<std::string>& lines) override;
    std::optional<std::string> chooseImportFile() override;
    std::optional<std::string> choosePicture() override;

protected:
    // Clicks on the picture box.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnFourMeme_ImageClick();
    void OnFourMeme_ImportFromMainClick();
    void OnFourMeme_ImportFromFileClick();
    void OnFourMeme_QueryClick();
    void OnFourMeme_CreateAmountClick();
    void OnFourMeme_StartClick();
    // 按比例买入 shows the percentage, 指定金额 the amount, 随机金额 the range.
    void OnFourMeme_BuyModelChange();

    template <class T = QWidget>
    T* control(const char* name) const;

    QWidget* page_;
    fourmeme::FourMeme& controller_;
};

// The picture box FourMeme_Image inside its group "Token图标", showing a placeholder.
QLabel* makeFourMemeImageBox(QWidget* parent);

}  // namespace ui
