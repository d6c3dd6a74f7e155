#pragma once
// The current chain as the pages follow it: the settings page makes a chain current, every page
// that shows something of the chain (venues, base tokens, token boxes, the native coin's name)
// subscribes to chainChanged and refills its own controls. No page reaches into another's widgets.
#include <QObject>

#include "app/chain_table.hpp"

namespace ui {

class ChainModel : public QObject {
    Q_OBJECT
public:
    explicit ChainModel(QObject* parent = nullptr) : QObject(parent) {}

    const app::ChainInfo& chain() const { return chain_; }
    // Makes the chain current for the pages (UI thread).
    void setChain(const app::ChainInfo& chain);

signals:
    void chainChanged(const app::ChainInfo& chain);

private:
    app::ChainInfo chain_;
};

}  // namespace ui
