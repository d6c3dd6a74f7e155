/*
 * Draws an amount for each receiver, checks the total against the queried balance and drives the
 * run with its retries. Query fills the token record, an import fills the page's list, Random
 * turns that list into amounts, and Start sends them, so they are needed in that order. The record
 * passes between the UI thread and the background tasks under mu_, while running_ stays set from
 * Start until the last retry is settled.
 */
#include "features/airdrop/airdrop.hpp"

#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/ui_thread.hpp"
#include "chain/contract.hpp"
#include "features/common/number_text.hpp"
#include "features/common/text_fields.hpp"
#include "features/wallet_tools/tool_amounts.hpp"
#include "features/wallet_tools/tool_tasks.hpp"
#include "features/wallet_tools/wallet_lists.hpp"

namespace airdrop {

using eth::Address;
using eth::BigInt;

namespace {

// The first "----" field of a line that, trimmed, is an address.
std::optional<Address> firstAddressField(std::string_view line) {
    // The search ends at the first field that parses, so in an "address----key" line the key after
    // the address is not looked at.
    for (std::string_view field : common::splitFields(line))
        if (auto a = common::parseTokenAddress(field)) return *a;
    return std::nullopt;
}

}  // namespace

Airdrop& Airdrop::shared() {
    // Allocated once and never deleted, so a background task still running at process exit does
    // not find its controller destroyed.
    static auto* instance = new Airdrop;
    return *instance;
}

Airdrop::Airdrop(app::SessionSource context, tools::TaskRunner tasks)
    : context_(std::move(context)), tasks_(std::move(tasks)) {}

// The pointer is not owned. Null means that no page is attached, and the methods that use the view
// check for it.
void Airdrop::setView(AirdropView* view) { view_ = view; }
void Airdrop::setHomeRows(tools::HomeRowsSource rows) { homeRows_ = std::move(rows); }
void Airdrop::setContextProvider(app::SessionSource context) { context_ = std::move(context); }

void Airdrop::runTask(std::function<void()> task) { tools::startTask(tasks_, std::move(task)); }

bool Airdrop::inited() const {
    std::lock_guard lock(mu_);
    return q_.inited;
}
std::map<Address, BigInt> Airdrop::amounts() const {
    // The getters return copies made under the lock, so a caller can go through the result while a
    // draw or a run replaces the original.
    std::lock_guard lock(mu_);
    return airInfo_;
}
BigInt Airdrop::needAmount() const {
    std::lock_guard lock(mu_);
    return needAmount_;
}
std::vector<Address> Airdrop::retryList() const {
    std::lock_guard lock(mu_);
    return airErrAccounts_;
}
bool Airdrop::isApproved(const Address& token) const {
    std::lock_guard lock(mu_);
    return approved_.count(token) > 0;
}

void Airdrop::resetForTests() {
    std::lock_guard lock(mu_);
    q_ = {};
    needAmount_ = 0;
    approved_.clear();
    airInfo_.clear();
    airErrAccounts_.clear();
}

// ---- token query

void Airdrop::Query() {
    std::string text;
    app::UiThread::sync([&] {
        if (view_) text = view_->text(Input::Token);
    });
    std::optional<Address> token = tools::tokenFromText(text);
    if (!token) return;
    app::Session ctx = context_();
    // The wrapped coin's address stands for the native coin: the name then comes from the chain
    // settings and the balance from EthAmount.
    const bool isSol = *token == ctx.chain.WETH.Addr;
    // Starts as a failure, so a missing node, helper contract or main key ends in the same message
    // as a failed call. The record of the previous query then stays as it was.
    eth::Result<chain::CPSWalletToken> reply = eth::fail("no connection");
    if (ctx.node && ctx.cps && ctx.mainKey) {
        chain::NodeTransport transport(*ctx.node);
        reply = ctx.cps->QueryWalletToken(transport, *token, ctx.mainKey->address(), isSol);
    }
    if (!reply) {
        app::logPrint("查询失败");
        return;
    }
    const std::string symbol = isSol ? ctx.chain.WETH.Name : reply->Symbol;
    const BigInt tokenBalance = isSol ? reply->EthAmount : reply->TokenAmount;
    {
        std::lock_guard lock(mu_);
        q_.token = *token;
        q_.isSol = isSol;
        q_.decimal = reply->Decimals;
        q_.symbol = symbol;
        q_.tokenBalance = tokenBalance;
        q_.solBalance = reply->EthAmount;
        // An allowance that already covers the balance needs no approval in this run.
        if (!isSol && reply->Approved) approved_.insert(*token);
        // Set in the same locked section as the other fields, so Random, which refuses to draw
        // without it, never sees a half-filled record.
        q_.inited = true;
    }
    const std::string eth = common::AmountFix(reply->EthAmount, 18, 4);
    const std::string tok = common::AmountFix(tokenBalance, reply->Decimals, 4);
    const std::string dec = std::to_string(reply->Decimals);
    // The lock is released before this call. The UI thread takes mu_ in Random, so waiting for
    // that thread with the lock held could block both.
    app::UiThread::sync([&] {
        // Checked again because the page may have been detached while the query was on the
        // network.
        if (!view_) return;
        view_->setText(Output::Symbol, symbol);
        view_->setText(Output::Decimal, dec);
        view_->setText(Output::EthBalance, eth);
        view_->setText(Output::TokenBalance, tok);
    });
}

// ---- receivers

void Airdrop::ImportFile() {
    if (!view_) return;
    std::optional<std::string> path = view_->chooseImportFile();
    if (!path) return;
    app::logPrint("读取文件", *path);
    readKeysFromFile(*path);
}

void Airdrop::readKeysFromFile(const std::string& path) {
    std::optional<eth::SecretLines> lines = tools::readListFile(path);
    if (!lines) return;
    std::vector<Address> addresses;
    addresses.reserve(lines->size());
    for (const std::string& line : *lines) {
        auto a = firstAddressField(line);
        // One bad line refuses the whole file, and the page's list stays untouched. The line is
        // kept out of the log since it may hold a private key.
        if (!a) {
            app::logPrint("账号错误:");  // the line itself is not shown
            return;
        }
        addresses.push_back(*a);
    }
    setReceivers(addresses);
}

void Airdrop::LoadFromBatch() {
    std::vector<tools::HomeRow> rows;
    // Without a source of home rows the list stays empty and gives the same message as no
    // selection.
    if (homeRows_) rows = homeRows_();
    if (rows.empty()) {
        app::ShowMessage("没有选择账号");
        return;
    }
    std::vector<Address> addresses;
    for (const tools::HomeRow& row : rows) {
        auto a = common::parseTokenAddress(row.address);
        if (!a) {
            app::logPrintf("账号错误:%s", row.address);
            return;
        }
        addresses.push_back(*a);
    }
    setReceivers(addresses);
}

void Airdrop::setReceivers(const std::vector<Address>& addresses) {
    std::optional<Address> main;
    if (app::Session ctx = context_(); ctx.mainKey) main = ctx.mainKey->address();
    std::vector<std::string> lines;
    // takenOnce gives indexes into addresses. Without a main key, main is empty and there is no
    // own address to leave out.
    for (size_t i : tools::takenOnce(addresses, main)) lines.push_back(addresses[i].checksum());
    if (view_) view_->setListLines(lines);
    app::logPrint("账号数量", static_cast<uint64_t>(lines.size()));
}

// ---- amounts

void Airdrop::Random() {
    if (!view_) return;
    uint8_t decimals;
    {
        std::lock_guard lock(mu_);
        if (!q_.inited) {
            app::ShowMessage("空投token信息错误");
            return;
        }
        // Copied under the lock, so the whole draw uses one scale even if a query replaces the
        // token meanwhile.
        decimals = q_.decimal;
    }
    std::vector<std::string> lines = view_->listLines();
    if (lines.empty()) {
        app::ShowMessage("空投地址不能空");
        return;
    }
    struct Entry {
        Address address;
        std::string field;  // the address as written
    };
    std::vector<Entry> entries;
    for (const std::string& line : lines) {
        std::vector<std::string_view> fields = common::splitFields(common::trimSpace(line));
        // The address is the last field, so both a bare address and an "amount----address" line
        // from an earlier draw are accepted, and the draw can be repeated on its own output.
        std::string_view field = common::trimSpace(fields.back());
        auto a = common::parseTokenAddress(field);
        if (!a) {
            app::ShowMessage("空投地址错误");
            return;
        }
        // Each line adds one entry or ends the draw, so entries[i] belongs to lines[i], which the
        // loop below relies on.
        entries.push_back({*a, std::string(field)});
    }
    const std::string minText = view_->text(Input::MinAmount), maxText = view_->text(Input::MaxAmount);
    if (common::trimSpace(minText).empty() || common::trimSpace(maxText).empty()) {
        app::ShowMessage("最大最小设置错误");
        return;
    }
    auto min = common::parseDecimalText(minText);
    auto max = common::parseDecimalText(maxText);
    if (!min || !max) {
        app::ShowMessage("空投最小数量或最大数量设置错误");
        return;
    }
    // From here on amounts are whole numbers of the token's smallest unit: 1.5 at 6 decimals is
    // 1500000.
    const BigInt lo = tools::toUnits(*min, decimals), hi = tools::toUnits(*max, decimals);
    std::mt19937_64 gen = tools::clockSeededGenerator();
    std::map<Address, BigInt> info;
    BigInt total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        BigInt amount = lo;
        // The comparison keeps a negative bound from reaching randomBelow. With lo 100 and hi 250
        // it gets 150, and the result is added to 100.
        if (hi >= lo) amount += tools::randomBelow(gen, BigInt(hi - lo));
        total += amount;
        info[entries[i].address] = amount;
        lines[i] = tools::unitsText(amount, decimals) + "----" + entries[i].field;
    }
    // Taken before the map is moved from, after which its size can't be relied on.
    const size_t count = info.size();
    {
        std::lock_guard lock(mu_);
        // Amounts and total change under one lock, so startRun can't pair the amounts of one draw
        // with the total of another.
        airInfo_ = std::move(info);
        needAmount_ = total;
    }
    view_->setListLines(lines);
    view_->setText(Output::TotalTransferAmount, tools::unitsText(total, decimals));
    view_->setText(Output::Count, std::to_string(count));
}

// ---- start and retry

void Airdrop::Start() {
    // One run at a time: a retry runs after Start has returned, while the button is enabled again.
    if (running_.exchange(true)) {
        app::logPrint("上一次空投还未结束");
        return;
    }
    // Cleared here only when a check stopped the run. Otherwise retryAirdrop clears it, since a
    // retry may still be going on another task when startRun returns.
    if (!startRun()) running_ = false;
}

bool Airdrop::startRun() {
    Run run;
    BigInt need, balance;
    {
        std::lock_guard lock(mu_);
        // The amounts come from the last draw, not from the text of the page's list, and the
        // balance is the one the last query stored.
        run.amounts = airInfo_;
        run.token = q_.token;
        run.isSol = q_.isSol;
        need = needAmount_;
        balance = q_.isSol ? q_.solBalance : q_.tokenBalance;
    }
    if (run.amounts.empty()) {
        app::ShowMessage("还未设置空投账号");
        return false;
    }
    run.ctx = context_();
    if (need > balance) {
        app::ShowMessage(run.isSol ? run.ctx.chain.WETH.Name + "余额不足" : std::string("Token余额不足"));
        return false;
    }
    std::string gasText;
    int mode = 0;
    app::UiThread::sync([&] {
        if (!view_) return;
        gasText = view_->text(Input::Gas);
        mode = view_->modeIndex();
    });
    run.gas = common::parseGasText(gasText);
    if (!run.gas.valid) {
        app::ShowMessage("gas设置错误");
        return false;
    }
    run.bundle = mode == 1;
    std::vector<Address> receivers;
    // The receivers follow the map's order by address, not the order of the list, and each occurs
    // once.
    for (const auto& entry : run.amounts) receivers.push_back(entry.first);
    std::vector<Address> failed = executeAirdrop(run, receivers);
    retryAirdrop(run, std::move(failed));
    return true;
}

// Each round sends only to the receivers that failed in the one before, with the same Run, so a
// receiver is retried with the amount first drawn for it.
void Airdrop::retryAirdrop(const Run& run, std::vector<Address> failed) {
    if (failed.empty()) {
        running_ = false;
        return;
    }
    if (!tools::askRetry("%d个账号空投失败，点击可重试", failed.size())) {
        {
            std::lock_guard lock(mu_);
            // Emptied before running_ is cleared: the other way round, a new run could start in
            // between and lose its own retry list.
            airErrAccounts_.clear();
        }
        running_ = false;
        return;
    }
    // run is captured by value because the reference may point to a local of startRun, gone by the
    // time the task executes. this is captured bare, so the controller must outlive its tasks.
    runTask([this, run, failed = std::move(failed)] {
        std::vector<Address> again = executeAirdrop(run, failed);
        retryAirdrop(run, std::move(again));
    });
}

}  // namespace airdrop
