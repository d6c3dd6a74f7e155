#pragma once
// The current chain as the pages follow it: the settings page makes a chain current, every page
// that shows something of the chain (venues, base tokens, token boxes, the native coin's name)
// follows the model and refills its own controls. No page reaches into another's widgets.
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "app/chain_table.hpp"

namespace ui {

class ChainModel : public QObject {
public:
    using Follower = std::function<void(const app::ChainInfo&)>;

    explicit ChainModel(QObject* parent = nullptr) : QObject(parent) {}

    const app::ChainInfo& chain() const { return chain_; }
    // Calls follower with every chain made current from now on, while `owner` lives (UI thread).
    void follow(QObject* owner, Follower follower);
    // Makes the chain current for the pages (UI thread).
    void setChain(const app::ChainInfo& chain);

private:
    struct Entry {
        QPointer<QObject> owner;
        Follower follower;
    };
    app::ChainInfo chain_;
    std::vector<Entry> followers_;
};

}  // namespace ui
