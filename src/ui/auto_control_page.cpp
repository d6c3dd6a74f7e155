/*
 * Lays out a buy column and a sell column, and ties their fields to the saved configuration and to
 * the current chain. Control names are put together from a side and a role, and the configuration
 * slice, the chain follower and the page view all depend on those same names. The chain follower
 * is registered before the widgets exist, which works because it looks them up when a chain
 * arrives. The page view is created last, since its constructor connects to the finished controls.
 */
#include <QHBoxLayout>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "features/automation/auto_control.hpp"
#include "ui/auto_control_page_view.hpp"
#include "ui/chain_model.hpp"
#include "ui/config_slice.hpp"
#include "ui/pages.hpp"
#include "ui/widgets.hpp"

namespace ui {

namespace {

// Carries what differs between the two columns, so that the same helpers can build both.
struct Side {
    const char* prefix;  // "Buy" or "Sell"
    int firstLabel;      // Label4 or Label8
};

// Side "Buy" with role "Price" gives AutoControl_BuyPrice. AutoControlPageView builds its lookup
// names by the same pattern, so the two must change together.
QString name(const Side& s, const char* role) {
    return QStringLiteral("AutoControl_") + QString::fromLatin1(s.prefix) + QString::fromLatin1(role);
}

// Fills four rows starting at row. The row is passed by value, so the caller's counter stays put
// and the caller adds 4 itself to find the next free row.
void addGasAndLimits(QWidget* group, QGridLayout* grid, const Side& side, int row) {
    struct Combo {
        const char* role;
        const char* label;
        QStringList items;
        const char* text;
    };
    // Each starting text is also one of the listed items. 自动 and 不限 are ordinary item texts, so
    // whoever reads these boxes must expect words as well as numbers.
    const Combo combos[] = {
        {"GasPrice", "GasPrice(gwei)", {"1", "2", "3", "5", "10", "自动"}, "自动"},
        {"GasLimit", "GasLimit", {"100000", "200000", "300000", "500000", "自动"}, "自动"},
        {"Times", "持续时间(分)", {"10", "30", "60", "180", "不限"}, "不限"},
        {"TotalAmount", "累计交易额", {"1", "2", "5", "20", "不限"}, "不限"},
    };
    // Buy starts at 4 and uses Label4 to Label7, Sell starts at 8 and uses Label8 to Label11. A
    // fifth combo would make the buy side reach Label8, a name the sell side already has.
    int n = side.firstLabel;
    for (const auto& c : combos) {
        QString labelName = QStringLiteral("Label%1").arg(n++);
        // The byte array behind constData() is a temporary that lives until the end of this
        // statement, long enough for the call but not for keeping the pointer.
        grid->addWidget(makeLabel(group, labelName.toLatin1().constData(), QString::fromUtf8(c.label)), row, 0);
        grid->addWidget(makeEditableCombo(group, name(side, c.role).toLatin1().constData(), c.items, c.text), row, 1);
        ++row;
    }
}

// Creates the edit and its label without placing them. The caller puts the pair into the grid with
// placeLabeled.
QLineEdit* edit(QWidget* group, const Side& side, const char* role, const char* label, const char* text) {
    return makeLabeledEdit(group, name(side, role).toLatin1().constData(), QString::fromUtf8(label),
                           QString::fromUtf8(text));
}

}  // namespace

void buildAutoControlPage(QWidget* page, PageLinks links) {
    // Pairs text boxes with configuration fields. The two sides use different words: the MinAmount
    // box belongs to MinBalance, and the TimeMin box to MinSpace.
    ConfigSlice texts = textSlice(page, {
                                            DRAVOLK_TEXT_FIELD("AutoControl_BuyPrice", autoBuyPage.TargetPrice),
                                            DRAVOLK_TEXT_FIELD("AutoControl_BuyMinAmount", autoBuyPage.MinBalance),
                                            DRAVOLK_TEXT_FIELD("AutoControl_BuyMaxAmount", autoBuyPage.MaxBalance),
                                            DRAVOLK_TEXT_FIELD("AutoControl_BuyTimeMin", autoBuyPage.MinSpace),
                                            DRAVOLK_TEXT_FIELD("AutoControl_BuyTimeMax", autoBuyPage.MaxSpace),
                                            DRAVOLK_TEXT_FIELD("AutoControl_BuySlippage", autoBuyPage.Slippage),
                                            DRAVOLK_TEXT_FIELD("AutoControl_SellPrice", autoSellPage.TargetPrice),
                                            DRAVOLK_TEXT_FIELD("AutoControl_SellMinAmount", autoSellPage.MinBalance),
                                            DRAVOLK_TEXT_FIELD("AutoControl_SellMaxAmount", autoSellPage.MaxBalance),
                                            DRAVOLK_TEXT_FIELD("AutoControl_SellPercentMin", autoSellPage.MinPercent),
                                            DRAVOLK_TEXT_FIELD("AutoControl_SellPercentMax", autoSellPage.MaxPercent),
                                            DRAVOLK_TEXT_FIELD("AutoControl_SellTimeMin", autoSellPage.MinSpace),
                                            DRAVOLK_TEXT_FIELD("AutoControl_SellTimeMax", autoSellPage.MaxSpace),
                                            DRAVOLK_TEXT_FIELD("AutoControl_SellSlippage", autoSellPage.Slippage),
                                        });
    // The sell mode is stored as a combo index, not as text, so it needs its own step after the
    // text fields are saved. The lambda holds a copy of texts because it outlives this function.
    links.config.add(ConfigSlice{
        [page, texts](app::ConfigInfo& c) {
            texts.save(c);
            c.autoSellPage.Mode = comboIndex(page, "AutoControl_SellMode");
        },
        texts.apply,
    });
    links.chains.follow(page, [page](const app::ChainInfo& chain) {
        // The chain's WETH name replaces the ETH of the initial caption: a name of BNB gives
        // 目标价格(1Token=?BNB). Both price labels get the same text.
        const QString price = QStringLiteral("目标价格(1Token=?%1)").arg(qs(chain.WETH.Name));
        for (const char* name : {"AutoControl_BuyPrice", "AutoControl_SellPrice"})
            if (QLabel* l = editLabel(page->findChild<QLineEdit*>(QString::fromLatin1(name)))) l->setText(price);
    });
    auto* row = new QHBoxLayout(page);

    const Side buy{"Buy", 4};
    QGroupBox* buyGroup = makeGroup(page, "AutoControl_BuyGroup", "拉盘(地址为点击开始时,主页选中账号)");
    auto* bg = new QGridLayout(buyGroup);
    bg->addWidget(makeToggleButton(buyGroup, "AutoControl_BuyStart", "开始"), 0, 0, 1, 2);
    // Row 0 holds the start button across both columns. Seven edits take rows 1 to 7, the combos
    // take 8 to 11, and the stretch goes to row 12, which keeps the fields packed at the top.
    int r = 1;
    placeLabeled(bg, edit(buyGroup, buy, "Price", "目标价格(1Token=?ETH)", "0"), r++, 0);
    placeLabeled(bg, edit(buyGroup, buy, "MinAmount", "单笔最小金额", "0.0005"), r++, 0);
    placeLabeled(bg, edit(buyGroup, buy, "MaxAmount", "单笔最大金额", "0.001"), r++, 0);
    placeLabeled(bg, edit(buyGroup, buy, "TimeMin", "最小间隔(秒)", "100"), r++, 0);
    placeLabeled(bg, edit(buyGroup, buy, "TimeMax", "最大间隔(秒)", "150"), r++, 0);
    placeLabeled(bg, edit(buyGroup, buy, "Slippage", "滑点%", "5.1"), r++, 0);
    placeLabeled(bg, edit(buyGroup, buy, "ThreadNum", "多线程", "1"), r++, 0);
    addGasAndLimits(buyGroup, bg, buy, r);
    bg->setRowStretch(r + 4, 1);
    row->addWidget(buyGroup);

    const Side sell{"Sell", 8};
    QGroupBox* sellGroup = makeGroup(page, "AutoControl_SellGroup", "出货(地址为点击开始时,主页选中账号)");
    auto* sg = new QGridLayout(sellGroup);
    sg->addWidget(makeToggleButton(sellGroup, "AutoControl_SellStart", "开始"), 0, 0, 1, 2);
    r = 1;
    placeLabeled(sg, edit(sellGroup, sell, "Price", "目标价格(1Token=?ETH)", "0"), r++, 0);
    // The choice sits in column 1 without a caption. Its item order matters, because the view
    // hands the index to the controller.
    sg->addWidget(makeDropDown(sellGroup, "AutoControl_SellMode", {"按数量卖出", "按比例卖出"}, "按比例卖出"), r++, 1);
    for (auto [role, label] : {std::pair{"MinAmount", "单笔最小数量"}, std::pair{"MaxAmount", "单笔最大数量"}}) {
        // The second letter tells the two roles apart: MinAmount has an i and starts at 0.0005,
        // MaxAmount has an a and starts at 0.001.
        QLineEdit* e = edit(sellGroup, sell, role, label, role[1] == 'i' ? "0.0005" : "0.001");
        placeLabeled(sg, e, r++, 0);
        // The page opens on 按比例卖出, so the quantity fields start hidden. This has to be done here,
        // because the view connects to the mode box later and gets no signal for the initial
        // choice. The label is a widget of its own and must be hidden too.
        e->hide();
        editLabel(e)->hide();
    }
    placeLabeled(sg, edit(sellGroup, sell, "PercentMin", "单笔最小比例%", "10"), r++, 0);
    placeLabeled(sg, edit(sellGroup, sell, "PercentMax", "单笔大比例%", "10"), r++, 0);
    placeLabeled(sg, edit(sellGroup, sell, "TimeMin", "最小间隔(秒)", "100"), r++, 0);
    placeLabeled(sg, edit(sellGroup, sell, "TimeMax", "最大间隔(秒)", "150"), r++, 0);
    placeLabeled(sg, edit(sellGroup, sell, "Slippage", "滑点%", "5"), r++, 0);
    placeLabeled(sg, edit(sellGroup, sell, "ThreadNum", "多线程", "1"), r++, 0);
    // Here r is 11, after the price, the mode and eight more edits. The combos fill rows 11 to 14
    // and the stretch below lands on row 15.
    addGasAndLimits(sellGroup, sg, sell, r);
    sg->setRowStretch(r + 4, 1);
    row->addWidget(sellGroup);

    // The view is a child of the page, which deletes it, so the pointer need not be kept.
    new AutoControlPageView(page, automation::AutoControl::shared());
}

}  // namespace ui
