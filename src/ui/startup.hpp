#pragma once
// The steps of process start, in the order main() runs them.
#include <string>

class QApplication;

namespace ui {

class TForm1;

// The toolkit's language code ("zh_CN", "en_US", ...).
std::string languageCode();
// Step 1, before anything else: the logger's output set to the log writer, the process-wide
// services created, and the "language " line on standard output.
void initPackages();
// Steps 2 and 3: the toolkit's own dialog texts in simplified Chinese, the application title
// "evm", the UI-thread bridge and the dialog service installed.
void initToolkit(QApplication& app);
// Step 4: the configuration file read (the main key's password asked for when one is set); the
// saved proxy setting applied before any network access.
void readConfiguration();
// Step 5: the chain table, fee receiver and fee schedule made available before the window shows
// (see app/chain_table.hpp for their sources). False when not one chain record is usable.
bool supplyChainTable();
// The connection set-up (InitConfig) on the form's settings page, run at first show and after
// 保存. The form must outlive every run.
void installConnection(TForm1& form);

}  // namespace ui
