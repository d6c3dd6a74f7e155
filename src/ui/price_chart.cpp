/*
 * Draws the price line of one token over a chosen span and marks the program's own trades on it.
 * Opening the page, choosing a span and a periodic timer all lead to reload, which reads the
 * journal on a background task and hands the result back to the UI thread, where take stores it
 * and asks for a repaint. paintEvent works only from the stored points, marks and time window and
 * never touches the journal. The loading flag keeps background reads from overlapping.
 */
#include "ui/price_chart.hpp"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/background.hpp"
#include "app/chain_table.hpp"
#include "app/connection.hpp"
#include "app/endpoint_probe.hpp"
#include "app/journal.hpp"
#include "eth/address.hpp"

namespace ui {

namespace {

// Captions and object names share their index with kSpans: index 1 is the hour in all three
// arrays.
constexpr const char* kSpanCaptions[3] = {"5分钟", "1小时", "1天"};
constexpr const char* kSpanNames[3] = {"HomeBatch_Chart5m", "HomeBatch_Chart1h", "HomeBatch_Chart1d"};
constexpr int kRefreshMs = 3000;  // as the pool refresh

}  // namespace

PriceChart::PriceChart(QWidget* parent, std::function<std::string()> tokenText)
    : QWidget(parent), tokenText_(std::move(tokenText)) {
    setObjectName("HomeBatch_Chart");
    setMinimumHeight(110);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->addStretch(1);
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(kSpanNames[i]);
        b->setText(QString::fromUtf8(kSpanCaptions[i]));
        b->setCheckable(true);
        b->setAutoRaise(true);
        // clicked, not toggled: setSpan calls setChecked on the buttons, and with toggled that
        // would call setSpan again.
        connect(b, &QToolButton::clicked, this, [this, i] { setSpan(i); });
        buttons_[i] = b;
        row->addWidget(b, 0, Qt::AlignTop);
    }
    buttons_[span_]->setChecked(true);
    auto* timer = new QTimer(this);
    // A hidden chart skips its ticks; showEvent loads at once, so a chart coming into view does
    // not wait for the next one.
    connect(timer, &QTimer::timeout, this, [this] {
        if (isVisible()) reload();
    });
    timer->start(kRefreshMs);
}

void PriceChart::setSpan(int index) {
    span_ = std::clamp(index, 0, 2);
    // Sets all three buttons, since a click on the pressed one has just released it. This keeps
    // exactly one pressed.
    for (int i = 0; i < 3; ++i) buttons_[i]->setChecked(i == span_);
    reload();
}

void PriceChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    reload();
}

// Static and given everything by value or parameter, so that it can run on a background thread
// without touching the widget.
PriceChart::Loaded PriceChart::load(const std::string& token, int64_t sinceMs) {
    Loaded out;
    auto journal = app::journal();
    auto address = eth::parseAddress(token);
    // No open journal or no valid address gives an empty result. take still stores it, which
    // clears the previous token's picture.
    if (!journal || !address) return out;
    // The journal is asked with the address in its checksum form, not with the text as typed.
    const std::string checksum = address->checksum();
    // The connected node's chain; before the connection is up, the chosen chain's known ID.
    uint64_t chainId = app::connection().chainId;
    if (chainId == 0) chainId = app::knownChainId(app::currentChain()).value_or(0);
    // A failed read leaves the points empty and is not reported; the trade rows below are still
    // read.
    if (auto prices = journal->store().prices(chainId, checksum, sinceMs))
        for (const app::PriceSample& p : *prices)
            out.points.push_back({p.timeMs, std::strtod(p.price.c_str(), nullptr)});
    // The marks come from the same chain, token and time window as the prices. Only succeeded buys
    // and sells become marks; other actions and states are passed over.
    app::JournalQuery q;
    q.chainId = chainId;
    q.sinceMs = sinceMs;
    q.token = checksum;
    if (auto rows = journal->store().rows(q))
        for (const app::JournalRow& r : *rows)
            if (r.status == app::JournalStatus::Succeeded && r.sender != false &&
                (r.action == "买入" || r.action == "卖出"))
                out.marks.push_back({r.timeMs, r.action == "买入"});
    return out;
}

// Replaces points and marks together, so a repaint never mixes two loads. update only schedules
// the painting.
void PriceChart::take(Loaded data) {
    points_ = std::move(data.points);
    marks_ = std::move(data.marks);
    update();
}

// Reads the journal on the calling thread: the points are in place when it returns, but the caller
// waits for the read.
void PriceChart::reloadNow() {
    untilMs_ = QDateTime::currentMSecsSinceEpoch();
    sinceMs_ = untilMs_ - kSpans[span_];
    take(load(tokenText_ ? tokenText_() : std::string(), sinceMs_));
}

void PriceChart::reload() {
    // A call during a running load is dropped, not queued. A span chosen meanwhile is picked up by
    // a later reload, such as the next tick of a visible chart.
    if (loading_) return;
    loading_ = true;
    untilMs_ = QDateTime::currentMSecsSinceEpoch();
    sinceMs_ = untilMs_ - kSpans[span_];
    // The token is read here, before the task starts, because the callback looks at a text box and
    // belongs to the UI thread.
    const std::string token = tokenText_ ? tokenText_() : std::string();
    // The widget may be destroyed while the task runs. The guarded pointer turns null then, and it
    // is tested only back on the UI thread.
    QPointer<PriceChart> self(this);
    const int64_t since = sinceMs_;
    app::runInBackground([self, token, since] {
        auto data = std::make_shared<Loaded>(load(token, since));
        // Queued to the application object, not to the chart, so that the background thread never
        // has to use the chart as a target.
        QMetaObject::invokeMethod(
            qApp,
            [self, data] {
                if (!self) return;
                self->loading_ = false;
                self->take(std::move(*data));
            },
            Qt::QueuedConnection);
    });
}

namespace {

// A price with six significant digits in plain notation (a pool price of 9.9e-05 reads 0.000099).
QString priceText(double v) {
    // Zero has no logarithm, and infinities and NaN have no digit count, so they take the default
    // format.
    if (v == 0 || !std::isfinite(v)) return QString::number(v);
    // Decimals are 5 minus the decimal exponent. For 1234.5 the exponent is 3, giving 2 decimals
    // and "1234.50", trimmed to "1234.5"; for 9.9e-05 it is -5, giving 10 decimals. From a million
    // up the result would be negative and is clamped to 0.
    const int digits = std::clamp(5 - int(std::floor(std::log10(std::abs(v)))), 0, 15);
    QString s = QString::number(v, 'f', digits);
    // Zeros are cut only behind a decimal point; otherwise 100000, printed with no decimals, would
    // shrink to "1".
    if (s.contains('.')) {
        while (s.endsWith('0')) s.chop(1);
        if (s.endsWith('.')) s.chop(1);
    }
    return s;
}

}  // namespace

void PriceChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.fillRect(frame, palette().base());
    p.setPen(palette().mid().color());
    p.drawRect(frame);
    // The 70 pixels on the left hold the price labels, which are 66 wide and start 2 in; the 14
    // below hold the time labels.
    const QRectF plot = frame.adjusted(70, 30, -8, -14);  // below the title, room for the top price
    p.setPen(palette().text().color());
    QFont small = font();
    small.setPixelSize(10);
    p.setFont(small);
    p.drawText(frame.adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8("价格走势"));
    if (points_.empty()) {
        p.drawText(plot, Qt::AlignCenter, QString::fromUtf8("暂无价格数据，查询池子后开始记录"));
        return;
    }
    double lo = points_.front().price, hi = lo;
    for (const Point& pt : points_) lo = std::min(lo, pt.price), hi = std::max(hi, pt.price);
    // A flat line would make y divide by zero. A constant price of 2 is widened to 1.98 to 2.02
    // and runs through the middle; the tiny constant covers a price of zero.
    if (hi - lo < std::abs(hi) * 1e-9 + 1e-30) {
        const double pad = std::abs(hi) * 0.01 + 1e-30;
        lo -= pad, hi += pad;
    }
    const double span = double(untilMs_ - sinceMs_);
    // Time maps linearly onto the width: in the 5-minute window of 300000 ms, a point 150000 ms
    // after sinceMs_ lies in the middle.
    auto x = [&](int64_t ms) { return plot.left() + plot.width() * double(ms - sinceMs_) / span; };
    // Screen y grows downwards, so the height is subtracted from the bottom edge: lo lies on the
    // bottom line, hi on the top one.
    auto y = [&](double price) { return plot.bottom() - plot.height() * (price - lo) / (hi - lo); };
    p.setPen(QPen(palette().mid().color(), 1, Qt::DotLine));
    p.drawLine(QPointF(plot.left(), plot.top()), QPointF(plot.right(), plot.top()));
    p.drawLine(QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()));
    p.setPen(palette().text().color());
    p.drawText(QRectF(frame.left() + 2, plot.top() - 7, 66, 14), Qt::AlignRight | Qt::AlignVCenter, priceText(hi));
    p.drawText(QRectF(frame.left() + 2, plot.bottom() - 7, 66, 14), Qt::AlignRight | Qt::AlignVCenter, priceText(lo));
    // The day span starts on the previous date, so its labels carry month and day; the shorter
    // spans show seconds instead.
    const QString from = QDateTime::fromMSecsSinceEpoch(sinceMs_).toString(span_ == 2 ? "MM/dd HH:mm" : "HH:mm:ss");
    const QString to = QDateTime::fromMSecsSinceEpoch(untilMs_).toString(span_ == 2 ? "MM/dd HH:mm" : "HH:mm:ss");
    p.drawText(QRectF(plot.left(), plot.bottom() + 1, 120, 12), Qt::AlignLeft | Qt::AlignTop, from);
    p.drawText(QRectF(plot.right() - 120, plot.bottom() + 1, 120, 12), Qt::AlignRight | Qt::AlignTop, to);

    QPainterPath line;
    line.moveTo(x(points_.front().ms), y(points_.front().price));
    for (const Point& pt : points_) line.lineTo(x(pt.ms), y(pt.price));
    // No brush is set yet, so the path is stroked and not filled. The marks are painted afterwards
    // and lie on top.
    p.setPen(QPen(QColor(0x1f, 0x6f, 0xd0), 1.5));
    p.drawPath(line);

    // Each mark sits on the price last seen at or before its time.
    for (const Mark& m : marks_) {
        // Needs points_ in ascending time order. With points at 1000, 2000 and 3000, a mark at
        // 2500 finds 3000 and steps back to 2000; a mark at 500 finds the first point and takes
        // its price.
        auto after = std::upper_bound(points_.begin(), points_.end(), m.ms,
                                      [](int64_t t, const Point& pt) { return t < pt.ms; });
        const double price = after == points_.begin() ? points_.front().price : std::prev(after)->price;
        const QPointF c(x(m.ms), y(price));
        QPolygonF tri;
        // The tip touches the price point: a buy hangs below it and points up, a sell stands above
        // it and points down.
        if (m.buy) tri << c + QPointF(0, -1) << c + QPointF(-5, 8) << c + QPointF(5, 8);
        else tri << c + QPointF(0, 1) << c + QPointF(-5, -8) << c + QPointF(5, -8);
        p.setPen(Qt::NoPen);
        p.setBrush(m.buy ? QColor(0x1a, 0xa2, 0x60) : QColor(0xe0, 0x3a, 0x3a));
        p.drawPolygon(tri);
    }
}

}  // namespace ui
