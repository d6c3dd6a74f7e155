#pragma once
// The tab pages of the main window. Each builder fills an empty page with its named controls;
// the controllers of the pages attach their handlers to these controls by name.
// A page that shows something of the current chain follows the chain model and refills its own
// controls when the chain changes.
class QMenu;
class QWidget;

namespace ui {

class ChainModel;
class ConfigSlices;

// What a page is given besides its widget: the chain model it follows and the collection its
// slice of the configuration joins.
struct PageLinks {
    ChainModel& chains;
    ConfigSlices& config;
};

// The home list shows popup as its context menu.
void buildHomePage(QWidget* page, QMenu* popup, PageLinks links);
// The home list's pop-up menu PopupMenu1, owned by parent.
QMenu* buildPopupMenu(QWidget* parent);
void buildAutoControlPage(QWidget* page, PageLinks links);
// PageControl3 with the wallet generator, airdrop and collection pages.
void buildCommonToolsPage(QWidget* page, PageLinks links);
void buildFourMemePage(QWidget* page, PageLinks links);
void buildSettingsPage(QWidget* page);
// 交易记录: the trade journal, its totals and profit and loss (ui/journal_page.hpp).
void buildJournalPage(QWidget* page);

}  // namespace ui
