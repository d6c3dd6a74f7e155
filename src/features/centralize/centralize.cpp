/*
 * Collects one token, or the native coin, from many wallets into a single address. Keys from a
 * file or from the home rows fill the page's list, a balance query fills accounts_ and q_,
 * RandomAmount writes an amount in front of each key, and Start reads those lines back, matches
 * them with the queried wallets and runs the transfers in the background. The steps depend on each
 * other in that order. mu_ guards the query results and the retry list, and background tasks reach
 * the page through UiThread::sync.
 */
#include "features/centralize/centralize.hpp"

#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/reason_text.hpp"
#include "app/ui_thread.hpp"
#include "app/worker_pool.hpp"
#include "chain/contract.hpp"
#include "eth/amounts.hpp"
#include "features/common/key_line.hpp"
#include "features/common/number_text.hpp"
#include "features/common/text_fields.hpp"
#include "features/wallet_tools/tool_amounts.hpp"
#include "features/wallet_tools/tool_tasks.hpp"
#include "features/wallet_tools/wallet_lists.hpp"

namespace centralize {

using eth::Address;
using eth::BigInt;
using eth::PrivateKey;

// The instance is never deleted, so a task that captured `this` and is still running at exit does
// not meet a destroyed object.
Centralize& Centralize::shared() {
    static auto* instance = new Centralize;
    return *instance;
}

Centralize::Centralize(app::SessionSource context, tools::TaskRunner tasks, tools::TaskRunner pool)
    : context_(std::move(context)), tasks_(std::move(tasks)), pool_(std::move(pool)) {}

// The page is not owned and may be null; the methods here test it before use.
void Centralize::setView(CentralizeView* view) { view_ = view; }
void Centralize::setHomeRows(tools::HomeRowsSource rows) { homeRows_ = std::move(rows); }
void Centralize::setContextProvider(app::SessionSource context) { context_ = std::move(context); }

void Centralize::runTask(std::function<void()> task) { tools::startTask(tasks_, std::move(task)); }

// An injected pool takes precedence; without one the task goes to the program's shared worker
// pool.
void Centralize::runOnPool(std::function<void()> task) {
    if (pool_) pool_(std::move(task));
    else app::WorkerPool::shared().submit(std::move(task));
}

bool Centralize::inited() const {
    std::lock_guard lock(mu_);
    return q_.inited;
}
std::vector<TokenAccount> Centralize::accounts() const {
    std::lock_guard lock(mu_);
    return accounts_;
}
std::vector<TokenAccount> Centralize::retryList() const {
    std::lock_guard lock(mu_);
    return centralizeErrAccounts_;
}

void Centralize::resetForTests() {
    std::lock_guard lock(mu_);
    q_ = {};
    accounts_.clear();
    centralizeErrAccounts_.clear();
}

// ---- wallets

void Centralize::ImportFile() {
    if (!view_) return;
    std::optional<std::string> path = view_->chooseImportFile();
    if (!path) return;
    app::logPrint("读取文件", *path);
    runTask([this, path = *path] { readKeysFromFile(path); });
}

// All or nothing: the first line without a valid key ends the import and leaves the page's list as
// it was. Blank lines are skipped but still counted, so a reported number matches the line in the
// file.
void Centralize::readKeysFromFile(const std::string& path) {
    std::optional<eth::SecretLines> lines = tools::readKeyListFile(path);
    if (!lines) return;
    std::vector<PrivateKey> keys;
    size_t lineNo = 0;
    for (const std::string& raw : *lines) {
        ++lineNo;
        std::string_view line = common::trimSpace(raw);
        if (line.empty()) continue;
        auto key = common::parseKeyLine(line, common::KeyField::FirstKey);
        if (!key) {
            // The fields may hold a mistyped key: the line is named by its number only.
            app::logPrintf("账号错误:%s", "第" + std::to_string(lineNo) + "行");
            return;
        }
        keys.push_back(*key);
    }
    // The list belongs to the UI thread and this runs in a task; sync returns after the call has
    // run, which is why keys can be captured by reference.
    app::UiThread::sync([&] { setWallets(keys); });
}

void Centralize::LoadFromBatch() {
    if (auto keys = tools::checkedRowKeys(homeRows_)) setWallets(*keys);
}

void Centralize::setWallets(const std::vector<PrivateKey>& keys) {
    std::optional<Address> main;
    if (app::Session ctx = context_(); ctx.mainKey) main = ctx.mainKey->address();
    std::vector<std::string> lines = tools::walletKeyLines(keys, main);
    if (view_) view_->setListLines(lines);
}

// ---- balance query

std::vector<PrivateKey> Centralize::getAccountFromMemo() {
    if (!view_) return {};
    return tools::keysOfLines(view_->listLines());
}

// Queries the balances without holding mu_, since the node may be slow, and stores the result at
// the end. A failed query returns before that, so the previous token, accounts and totals stay in
// place.
void Centralize::QueryToken(const std::vector<PrivateKey>& wallets) {
    std::string text;
    app::UiThread::sync([&] {
        if (view_) text = view_->text(Input::Token);
    });
    std::optional<Address> token = tools::tokenFromText(text);
    if (!token) return;
    app::Session ctx = context_();
    // The wrapped coin's address stands for the native coin: the native balance is then used as
    // the token balance, approval is set to true, and name and decimals come from the chain
    // settings.
    const bool isSol = *token == ctx.chain.WETH.Addr;
    std::vector<Address> addresses;
    addresses.reserve(wallets.size());
    for (const PrivateKey& k : wallets) addresses.push_back(k.address());

    chain::CPSTokenInfo info;
    std::vector<chain::CPSWalletInfo> infos;
    // Starts as a failure so that a session without a node or query contract takes the same error
    // path as a failed call.
    eth::Result<void> ok = eth::fail("no connection");
    if (ctx.node && ctx.cps) {
        ok = {};
        chain::NodeTransport transport(*ctx.node);
        // The `at == 0` test lets the loop run once even without wallets, which still fetches the
        // token's symbol and decimals. Five wallets in chunks of two would start at 0, 2 and 4,
        // the last chunk holding one.
        for (size_t at = 0; at == 0 || at < addresses.size(); at += kQueryChunk) {
            std::vector<Address> chunk(addresses.begin() + at,
                                       addresses.begin() + std::min(addresses.size(), at + kQueryChunk));
            auto reply = ctx.cps->QueryWalletTokens(transport, chunk, *token);
            if (!reply) {
                ok = tl::unexpected(reply.error());
                break;
            }
            info = reply->TokenInfo;
            infos.insert(infos.end(), reply->WalletInfos.begin(), reply->WalletInfos.end());
        }
    }
    if (!ok) {
        app::logPrint("查询余额失败:", ok.error());
        return;
    }
    std::vector<TokenAccount> accounts;
    BigInt tokenBalance = 0, solBalance = 0;
    for (size_t j = 0; j < wallets.size(); ++j) {
        TokenAccount a{wallets[j]};
        // Paired by index: this relies on the replies holding one entry per requested address, in
        // the order asked.
        a.solAmount = infos[j].EthAmount;
        a.tokenAmount = isSol ? infos[j].EthAmount : infos[j].TokenAmount;
        a.tokenApproved = isSol ? true : infos[j].TokenApproved;
        tokenBalance += a.tokenAmount;
        solBalance += a.solAmount;
        accounts.push_back(std::move(a));
    }
    const uint8_t decimals = isSol ? ctx.chain.WETH.Decimals : info.Decimals;
    const std::string symbol = isSol ? ctx.chain.WETH.Name : info.Symbol;
    {
        // Everything the query found is stored under one lock, so whoever holds mu_ sees the
        // accounts together with the token and decimals they belong to.
        std::lock_guard lock(mu_);
        q_.token = *token;
        q_.isSol = isSol;
        q_.decimal = decimals;
        q_.symbol = symbol;
        accounts_ = std::move(accounts);
        q_.tokenBalance = tokenBalance;
        q_.solBalance = solBalance;
        q_.inited = true;
    }
    const std::string tokenText = eth::BigIntRsh(tokenBalance, decimals), solText = eth::BigIntRsh(solBalance, 18);
    app::UiThread::sync([&] {
        if (!view_) return;
        view_->setText(Output::Symbol, symbol);
        view_->setText(Output::TokenBalance, tokenText);
        view_->setText(Output::SolBalance, solText);
    });
}

// ---- amounts

BigInt Centralize::getAddrAmount(size_t i) const { return accounts_[i].tokenAmount; }

// Takes no lock itself; the caller holds mu_. With a target of 5, a balance of 8 gives 5, while a
// balance of 3 gives 0 under kSkip and 3 otherwise.
BigInt Centralize::getAllInAmount(size_t i, const BigInt& target, int shortfall) const {
    const BigInt balance = getAddrAmount(i);
    if (balance >= target) return target;
    return shortfall == kSkip ? BigInt(0) : balance;
}

// Computes an amount per wallet from the last query and rewrites the list as amount and key. It
// works from a copy of the accounts, so that mu_ is free while the page is read and messages are
// shown.
void Centralize::RandomAmount() {
    if (!view_) return;
    std::unique_lock lock(mu_);
    if (!q_.inited) {
        lock.unlock();
        app::ShowMessage("归集token信息错误");
        return;
    }
    const std::vector<TokenAccount> accounts = accounts_;
    const int decimals = q_.decimal;
    lock.unlock();
    auto message = [](const char* text) { app::ShowMessage(text); };

    std::vector<std::string> lines = view_->listLines();
    if (lines.empty()) return message("归集私钥不能为空");
    for (const std::string& line : lines)
        if (line.empty()) return message("归集地址不能空");
    // Just the number of lines is compared here; parseAccountFromTMemo later checks each key
    // against the queried wallet.
    if (lines.size() != accounts.size()) return message("私钥数量有变更，请重新查询余额");

    const int mode = view_->modeIndex();
    const int shortfall = view_->shortfallIndex();
    BigInt target = 0, lo = 0, span = 0;
    if (mode == kFixed || mode == kKeep) {
        auto v = common::parseDecimalText(view_->text(Input::Amount));
        if (!v) {
            if (mode == kFixed) app::logPrint("归集金额设置错误", v.error());
            else message("保留金额设置错误");
            return;
        }
        // In kFixed this is the amount to send, in kKeep the amount to leave behind.
        target = tools::toUnits(*v, decimals);
    } else if (mode == kRandom) {
        auto min = common::parseDecimalText(view_->text(Input::MinAmount));
        if (!min) return message("归集最小金额设置错误");
        auto max = common::parseDecimalText(view_->text(Input::MaxAmount));
        if (!max) return message("归集最大金额设置错误");
        if (*max <= *min) return message("归集最大金额必须大于最小金额");
        const eth::Decimal loD = min->shift(decimals), hiD = max->shift(decimals);
        lo = loD.truncate();
        // The maximum itself is not drawn: 1 to 2 with 6 decimals gives lo = 1000000 and span =
        // 1000000, so amounts run from 1000000 to 1999999 units.
        span = (hiD - loD).truncate();
    }
    std::mt19937_64 gen = tools::clockSeededGenerator();
    BigInt total = 0;
    std::vector<BigInt> chosen(accounts.size());
    {
        std::lock_guard relock(mu_);
        if (accounts_.size() != accounts.size()) return;  // a query came in between
        for (size_t i = 0; i < accounts.size(); ++i) {
            const BigInt balance = getAddrAmount(i);
            BigInt amount;
            switch (mode) {
                case kFixed: amount = getAllInAmount(i, target, shortfall); break;
                case kRandom: amount = getAllInAmount(i, tools::randomBelow(gen, span) + lo, shortfall); break;
                case kKeep:
                    // Keeping 4 of a balance of 10 sends 6. A balance of 4 or less sends nothing
                    // under kSkip and the whole balance otherwise.
                    amount = balance > target ? BigInt(balance - target) : shortfall == kSkip ? BigInt(0) : balance;
                    break;
                default: amount = balance; break;
            }
            chosen[i] = amount;
            total += amount;
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string_view> fields = common::splitFields(common::trimSpace(lines[i]));
        // The key is the last field, so an amount from an earlier run is replaced, not added to:
        // "0.5----key" can become "0.7----key". The right side is built in full before the
        // assignment overwrites the text the views point into.
        lines[i] = eth::BigIntRsh(chosen[i], decimals) + "----" + std::string(fields.back());
    }
    view_->setListLines(lines);
    view_->setText(Output::TotalAmount, eth::BigIntRsh(total, decimals));
    view_->setText(Output::Count, std::to_string(accounts.size()));
}

// ---- start

std::optional<std::vector<TokenAccount>> Centralize::parseAccountFromTMemo() {
    // Rebuilds the wallets to collect from out of the edited list. An empty, malformed or
    // mismatched line cancels the whole start, while an amount of zero or less just leaves its
    // wallet out, so the result may be empty.
    if (!view_) return std::nullopt;
    std::vector<std::string> lines = view_->listLines();
    std::vector<TokenAccount> queried;
    int decimals;
    {
        std::lock_guard lock(mu_);
        queried = accounts_;
        decimals = q_.decimal;
    }
    std::vector<TokenAccount> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) return std::nullopt;
        const std::optional<common::AmountKeyLine> fields = common::amountKeyLine(lines[i]);
        if (!fields) {
            app::logPrint("还未生成金额");
            return std::nullopt;
        }
        auto key = common::parseKeyText(fields->key);
        if (!key) {
            app::logPrint("私钥解析失败", key.error());
            return std::nullopt;
        }
        // Compared by position, because the balances and approval copied below must belong to this
        // key. The index also advances over lines left out for their amount, so they do not shift
        // the pairing; a reordered list is refused.
        if (i >= queried.size() || queried[i].account.bytes() != key->bytes()) {
            app::logPrint("账号不匹配，请重新查询余额");
            return std::nullopt;
        }
        auto amount = common::parseDecimalText(fields->amount);
        if (!amount) {
            app::logPrint("余额解析失败", amount.error());
            return std::nullopt;
        }
        if (amount->sign() <= 0) {
            app::logPrint("排除余额不足");
            continue;
        }
        TokenAccount a = queried[i];
        a.transferAmount = tools::toUnits(*amount, decimals);
        out.push_back(std::move(a));
    }
    app::logPrint("最终归集的账号数量:", static_cast<uint64_t>(out.size()));
    return out;
}

// Copies the remark, gas choice, target, session and token into a Run before anything is
// scheduled, so later edits on the page do not reach a run in progress or its retries.
void Centralize::Start() {
    if (!view_) return;
    Run run;
    const std::string remark(common::trimSpace(view_->text(Input::Remark)));
    run.remark.assign(remark.begin(), remark.end());
    const std::string gasText(common::trimSpace(view_->text(Input::Gas)));
    run.gas = common::parseGasText(gasText);
    if (!run.gas.valid) {
        // Parsed again just to get a reason for the message; a text that is a number but was still
        // refused is reported without one.
        auto number = eth::Decimal::parse(gasText);
        app::ShowMessage("gas设置错误：" + (number ? std::string() : app::reasonText(number.error())));
        return;
    }
    std::optional<std::vector<TokenAccount>> wallets = parseAccountFromTMemo();
    if (!wallets) return;
    auto target = common::parseTokenAddress(view_->text(Input::ToAddr));
    if (!target) {
        app::ShowMessage("归集账号错误");
        return;
    }
    run.target = *target;
    run.ctx = context_();
    {
        std::lock_guard lock(mu_);
        run.token = q_.token;
        run.isSol = q_.isSol;
    }
    auto collect = [this, run, wallets = std::move(*wallets)] {
        retryCentralize(run, executeCentralize(run, wallets));
    };
    // One run at a time: the button is enabled again as soon as the run is scheduled.
    if (running_) {
        // running_ stays set while the retry question is open, so a new run has to wait until the
        // failed wallets are dealt with or given up.
        app::logPrint("上一次归集还未结束");
        return;
    }
    // The main wallet as target needs no confirmation. Any other address, or a session without a
    // main key, asks first, and a refusal schedules nothing and leaves running_ unset.
    const bool toMain = run.ctx.mainKey && run.ctx.mainKey->address() == run.target;
    if (toMain) {
        // Set before scheduling: a quick run could otherwise clear the flag first and leave it
        // stuck at true.
        running_ = true;
        runOnPool(std::move(collect));
    } else if (app::AskYesNo("您将归集到非主钱包账号，请确认")) {
        running_ = true;
        runTask(std::move(collect));
    }
}

// Ends each pass of a run. No failures, or a declined retry, clears running_; accepting starts a
// new pass over the failed wallets alone with the same Run. If 5 fail and 2 of them fail again,
// the next question is about 2.
void Centralize::retryCentralize(const Run& run, std::vector<TokenAccount> failed) {
    if (failed.empty()) {
        running_ = false;
        return;
    }
    if (!tools::askRetry("%d个账号归集失败，点击可重试", failed.size())) {
        {
            std::lock_guard lock(mu_);
            centralizeErrAccounts_.clear();
        }
        running_ = false;
        return;
    }
    // Each retry is a new task instead of a nested call, so repeated retries do not deepen the
    // stack.
    runTask([this, run, failed = std::move(failed)] { retryCentralize(run, executeCentralize(run, failed)); });
}

}  // namespace centralize
