/*
 * Builds the token launch page and binds it to the shared FourMeme controller. The configuration
 * slice is registered first, then the token form and the wallet and buying controls are laid out
 * side by side, and the view is attached last. Object names tie the parts together: the slice and
 * the view find controls by these strings, so a name changed here must be changed there too.
 */
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "features/home/home_batch.hpp"
#include "ui/config_slice.hpp"
#include "ui/four_meme_page_view.hpp"
#include "ui/pages.hpp"
#include "ui/tool_page_support.hpp"
#include "ui/widgets.hpp"

namespace ui {

void buildFourMemePage(QWidget* page, PageLinks links) {
    // None of the controls exists yet at this point. The slice holds just the page and the names,
    // and the lookup happens when save or apply runs.
    ConfigSlice texts = textSlice(page, {
                                            DRAVOLK_TEXT_FIELD("FourMeme_Name", fourMemePage.Name),
                                            DRAVOLK_TEXT_FIELD("FourMeme_Symbol", fourMemePage.Symbol),
                                            DRAVOLK_TEXT_FIELD("FourMeme_Description", fourMemePage.Description),
                                            DRAVOLK_TEXT_FIELD("FourMeme_Telegram", fourMemePage.Telegram),
                                            DRAVOLK_TEXT_FIELD("FourMeme_Website", fourMemePage.Website),
                                            DRAVOLK_TEXT_FIELD("FourMeme_Twitter", fourMemePage.Twitter),
                                            DRAVOLK_TEXT_FIELD("FourMeme_Gas", fourMemePage.Gas),
                                            DRAVOLK_TEXT_FIELD("FourMeme_Amount", fourMemePage.FirstBuyAmount),
                                        });
    // Both drop-downs are stored as positions, not texts, so reordering or inserting entries in
    // their lists below changes what an already saved file selects. For example, a saved
    // RaisedToken of 3 selects USDT. A missing drop-down is saved as -1, which setComboIndex turns
    // into the first entry.
    links.config.add(ConfigSlice{
        [page, texts](app::ConfigInfo& c) {
            texts.save(c);
            c.fourMemePage.RaisedToken = comboIndex(page, "FourMeme_RaisedToken");
            c.fourMemePage.Tag = comboIndex(page, "FourMeme_Tag");
        },
        [page, texts](const app::ConfigInfo& c) {
            texts.apply(c);
            setComboIndex(page, "FourMeme_RaisedToken", c.fourMemePage.RaisedToken);
            setComboIndex(page, "FourMeme_Tag", c.fourMemePage.Tag);
        },
    });

    auto* row = new QHBoxLayout(page);

    auto* form = new QGridLayout;
    // Next free row of the form; the last widget placed on a row advances it. The seven edits take
    // rows 0 to 6, which puts the gas price on row 7 and the two groups together on row 8.
    int r = 0;
    const std::tuple<const char*, const char*, const char*> edits[] = {
        {"FourMeme_Name", "Token名称", "必填"},         {"FourMeme_Symbol", "Token符号", "必填"},
        {"FourMeme_Description", "描述信息", "必填"},   {"FourMeme_Twitter", "Twitter  ", "可选"},
        {"FourMeme_Website", "网站   ", "可选"},        {"FourMeme_Telegram", "Telegram", "可选"},
        {"FourMeme_Amount", "买入金额       ", "可选"},
    };
    for (const auto& [name, label, hint] : edits)
        placeLabeled(form, makeLabeledEdit(page, name, QString::fromUtf8(label), {}, QString::fromUtf8(hint)), r++, 0);

    // Editable, so a price outside the list can be typed; the slice therefore saves its text and
    // not an index.
    QComboBox* gas = makeEditableCombo(page, "FourMeme_Gas", {"自动", "0.01", "1", "2", "10"}, "自动");
    auto* gasLabel = makeLabel(page, "FourMeme_Gas_Label", "Gas(gwei)");
    gasLabel->setBuddy(gas);
    form->addWidget(gasLabel, r, 0);
    form->addWidget(gas, r++, 1);

    // The drop-down is a child of the group box, not of the page. It is still found by name from
    // the page because findChild searches recursively.
    QGroupBox* raisedGroup = makeGroup(page, "FourMeme_RaisedTokenGroup", "募集币种");
    (new QVBoxLayout(raisedGroup))
        ->addWidget(makeDropDown(raisedGroup, "FourMeme_RaisedToken",
                                 {"BNB", "CAKE", "WHY", "USDT", "BNX", "LisUSD", "THENA", "SHELL"}, "BNB"));
    form->addWidget(raisedGroup, r, 0);
    QGroupBox* tagGroup = makeGroup(page, "FourMeme_TagGroup", "标签");
    (new QVBoxLayout(tagGroup))
        ->addWidget(makeDropDown(
            tagGroup, "FourMeme_Tag",
            {"Meme", "AI", "Defi", "Games", "Infra", "De-Sci", "Social", "Depin", "Charity", "Others"}, "Meme"));
    form->addWidget(tagGroup, r++, 1);

    form->addWidget(makeCheckBox(page, "FourMeme_Extra", "交易时间", false), r, 0);
    // Starts at the moment the page is built. The slice does not cover it, so a chosen time is not
    // carried over to the next run.
    auto* start = new QDateTimeEdit(QDateTime::currentDateTime(), page);
    start->setObjectName("FourMeme_StartTime");
    start->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
    form->addWidget(start, r++, 1);
    QGroupBox* imageGroup = makeGroup(page, "FourMeme_ImageGroup", "Token图标");
    auto* imageRow = new QHBoxLayout(imageGroup);
    imageRow->addWidget(makeFourMemeImageBox(imageGroup));
    auto* suggestion = makeLabel(imageGroup, "FourMeme_ImageSuggestion",
                                 "支持图片格式： WEBP / PNG / GIF/ JPG和JPEG\n\n建议尺寸： <5M");
    suggestion->setWordWrap(true);
    imageRow->addWidget(suggestion, 1);
    form->addWidget(imageGroup, r++, 0, 1, 2);
    form->addWidget(makeCheckBox(page, "FourMeme_Sync", "创建成功同步到主页", true), r++, 0, 1, 2);
    // Here r is 12, a row with no widgets; giving it the stretch keeps the rows above packed at
    // the top.
    form->setRowStretch(r, 1);
    row->addLayout(form, 1);

    auto* wallets = new QGridLayout;
    QPlainTextEdit* keys = makeMemo(page, "FourMeme_Keys");
    // Without wrapping, a long line stays on one visual line, so what is seen matches the lines
    // keyLines reads.
    keys->setLineWrapMode(QPlainTextEdit::NoWrap);
    wallets->addWidget(keys, 0, 0, 1, 3);
    wallets->addWidget(makeButton(page, "FourMeme_ImportFromMain", "从主页导入"), 1, 0);
    wallets->addWidget(makeButton(page, "FourMeme_ImportFromFile", "从文件导入"), 1, 1);
    wallets->addWidget(makeButton(page, "FourMeme_Query", "查询余额"), 1, 2);
    auto* modeLabel = makeLabel(page, "FourMeme_BuyModel_Label", "买入模式");
    wallets->addWidget(modeLabel, 2, 0);
    wallets->addWidget(makeDropDown(page, "FourMeme_BuyModel", {"按比例买入", "指定金额", "随机金额"}, "按比例买入"), 2,
                       1, 1, 2);
    auto* percentLabel = makeLabel(page, "FourMeme_BuyPercent_Label", "比例%");
    wallets->addWidget(percentLabel, 3, 0);
    wallets->addWidget(makeEditableCombo(page, "FourMeme_BuyPercent", {"50", "10", "20", "80", "100"}, "50"), 3, 1, 1,
                       2);
    // Rows 0 to 3 are placed by hand above. The three amounts take rows 4 to 6, and the button
    // that generates amounts follows on row 7.
    int w = 4;
    for (auto [name, label] : {std::pair{"FourMeme_BuyAmount", "金额"}, std::pair{"FourMeme_BuyMinAmount", "最小金额"},
                               std::pair{"FourMeme_BuyMaxAmount", "最大金额"}}) {
        QLineEdit* e = makeLabeledEdit(page, name, QString::fromUtf8(label));
        placeLabeled(wallets, e, w++, 0, 2);
        // The view changes visibility only when the buy mode's index changes, so the starting
        // state has to be set here to suit the percentage mode the drop-down opens with. The label
        // is a separate widget and needs its own hide.
        e->hide();
        editLabel(e)->hide();
    }
    wallets->addWidget(makeButton(page, "FourMeme_CreateAmount", "生成金额"), w++, 0, 1, 3);
    placeLabeled(wallets, makeLabeledEdit(page, "FourMeme_TotalBuy", "买入合计"), w++, 0, 2);
    placeLabeled(wallets, makeLabeledEdit(page, "FourMeme_TotalNum", "地址数量"), w++, 0, 2);
    wallets->addWidget(makeButton(page, "FourMeme_Start", "开盘并买入"), w++, 0, 1, 3);
    wallets->setRowStretch(0, 1);
    row->addLayout(wallets, 1);

    // The controller is process-wide and outlives the page, so these hooks capture nothing from
    // the page. They connect it to the home page's rows and token switch.
    fourmeme::FourMeme& controller = fourmeme::FourMeme::shared();
    controller.setHomeRows(checkedHomeRows);
    controller.setHomeSwitch([](const std::string& token, int router, int base) {
        home::HomeBatch::shared().SwitchToken(token, router, base);
    });
    // Created last because its constructor looks up the controls by name to connect them. The page
    // is its QObject parent and deletes it, so no pointer is kept.
    new FourMemePageView(page, controller);
}

}  // namespace ui
