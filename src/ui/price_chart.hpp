#pragma once
// The home page's price chart: the pool price of the queried token over the last 5 minutes, hour
// or day, as the refresh saw it (kept in the journal, so it survives a restart), with the program's
// own buys (green, pointing up) and sells (red, pointing down) marked at their time and the price
// then. A light painted widget: a line, two price labels and the marks need no chart library.
// Prices are drawn as doubles: only the picture uses them, never an amount.
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QToolButton;

namespace ui {

class PriceChart : public QWidget {
    Q_OBJECT
public:
    struct Point {
        int64_t ms;
        double price;
    };
    struct Mark {
        int64_t ms;
        bool buy;
    };
    // The spans offered: 5分钟, 1小时, 1天.
    static constexpr int64_t kSpans[3] = {5 * 60 * 1000, 60 * 60 * 1000, 24 * 60 * 60 * 1000};

    // tokenText: what the token box holds (read on the UI thread at each reload).
    PriceChart(QWidget* parent, std::function<std::string()> tokenText);

    // Reads the journal on a background task (reloadNow: here) and repaints.
    void reload();
    void reloadNow();
    void setSpan(int index);
    int span() const { return span_; }
    size_t pointCount() const { return points_.size(); }
    size_t markCount() const { return marks_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Loaded {
        std::vector<Point> points;
        std::vector<Mark> marks;
    };
    static Loaded load(const std::string& token, int64_t sinceMs);
    void take(Loaded data);

    std::function<std::string()> tokenText_;
    int span_ = 0;  // 5分钟: a token just queried has only minutes of prices
    std::vector<Point> points_;
    std::vector<Mark> marks_;
    int64_t sinceMs_ = 0, untilMs_ = 0;
    QToolButton* buttons_[3] = {};
    bool loading_ = false;
};

}  // namespace ui
