#pragma once
// The tab pages of the main window. Each builder fills an empty page with its named controls;
// the controllers of the pages attach their handlers to these controls by name.
class QMenu;
class QWidget;

namespace ui {

// The home list shows popup as its context menu.
void buildHomePage(QWidget* page, QMenu* popup);
// The home list's pop-up menu PopupMenu1, owned by parent.
QMenu* buildPopupMenu(QWidget* parent);
void buildAutoControlPage(QWidget* page);
// PageControl3 with the wallet generator, airdrop and collection pages.
void buildCommonToolsPage(QWidget* page);
void buildFourMemePage(QWidget* page);
void buildSettingsPage(QWidget* page);

}  // namespace ui
