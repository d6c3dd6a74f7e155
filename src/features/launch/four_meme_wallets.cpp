// The launch wallets: imported from the checked home rows or a key file, their native balances
// read in one helper-contract call, their buy amounts computed into the list, and the list read
// back for the bundle.
#include <chrono>
#include <random>

#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/ui_thread.hpp"
#include "chain/contract.hpp"
#include "eth/amounts.hpp"
#include "features/common/key_line.hpp"
#include "features/common/number_text.hpp"
#include "features/common/text_fields.hpp"
#include "features/launch/four_meme.hpp"
#include "features/wallet_tools/tool_amounts.hpp"
#include "features/wallet_tools/wallet_lists.hpp"

namespace fourmeme {

using eth::Address;
using eth::BigInt;
using eth::Decimal;
using eth::PrivateKey;

namespace {

// Converts between whole coins as typed or listed and the base units in which amounts and balances
// are compared.
constexpr int kCoinDecimals = 18;

// The key text of a list line as written: the second field of a two-field line, else the first.
std::string keyTextAsWritten(std::string_view line) {
    // The key is not parsed or rewritten, so BuildAmount puts back exactly the text it found.
    // Because a two-field line yields its second field, amounts can be generated again over a list
    // that already has them.
    return std::string(*common::keyField(common::trimSpace(line), common::KeyField::Import));
}

std::mt19937_64 millisecondSeededGenerator() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return std::mt19937_64(static_cast<uint64_t>(ms.count()));
}

}  // namespace

// ---- import

void FourMeme::LoadFromMain() {
    // Without a result from the home rows the present list stays as it is.
    if (auto keys = tools::checkedRowKeys(homeRows_)) setWallets(*keys);
}

void FourMeme::LoadFromFile() {
    if (!view_) return;
    std::optional<std::string> path = view_->chooseImportFile();
    if (!path) return;
    app::logPrint("读取文件", *path);
    // The file is chosen here on the UI thread and read in a task. The path is copied into the
    // task, which outlives this call.
    runTask([this, path = *path] { readPrivateKeysFromFile(path); });
}

// A line that does not parse is logged and skipped, and the rest are still imported. The list is
// replaced even when no line gave a key; only an unreadable file leaves it alone.
void FourMeme::readPrivateKeysFromFile(const std::string& path) {
    std::optional<eth::SecretLines> lines = tools::readKeyListFile(path);
    if (!lines) return;
    std::vector<PrivateKey> keys;
    for (const std::string& raw : *lines) {
        std::string_view line = common::trimSpace(raw);
        if (line.empty()) continue;
        auto key = common::parseKeyLine(line, common::KeyField::Import);
        if (!key) {
            app::logPrint("账号解析错误", key.error());
            continue;
        }
        keys.push_back(*key);
    }
    // The reference to keys holds because sync returns only after the call has run.
    app::UiThread::sync([&] { setWallets(keys); });
}

// Replaces the whole list. It touches the view directly, so it must run on the UI thread:
// LoadFromMain calls it as is, the file import through UiThread::sync.
void FourMeme::setWallets(const std::vector<PrivateKey>& keys) {
    std::optional<Address> main;
    if (app::Session ctx = context(); ctx.mainKey) main = ctx.mainKey->address();
    std::vector<std::string> lines = tools::walletKeyLines(keys, main);
    if (view_) view_->setKeyLines(lines);
}

// ---- balances

std::vector<PrivateKey> FourMeme::getAccountFromMemo() {
    if (!view_) return {};
    return tools::keysOfLines(view_->keyLines());
}

// Balances are asked for in the order of the keys and matched to them by position, then stored
// under the key's hex text, which is what BuildAmount and parseAccount look up.
void FourMeme::QueryETH(const std::vector<PrivateKey>& keys) {
    {
        std::lock_guard lock(mu_);
        // Cleared before the query, so a failed one leaves no old balances behind and amounts
        // cannot be built from them.
        accountBalances_.clear();
    }
    const app::Session ctx = context();
    std::vector<Address> addresses;
    for (const PrivateKey& k : keys) addresses.push_back(k.address());
    // Starts as a failure: without a connection nothing replaces it, and the error branch below
    // reports it.
    eth::Result<std::vector<BigInt>> balances = eth::fail("未连接节点");
    if (ctx.node && ctx.cps) {
        chain::NodeTransport transport(*ctx.node);
        balances = ctx.cps->QueryETH(transport, addresses);
    }
    // Matching by position is only valid with one balance per key; a short answer would otherwise
    // be read past its end.
    if (balances && balances->size() != keys.size())
        balances = eth::fail("queryETH: " + std::to_string(balances->size()) + " balances for " +
                             std::to_string(keys.size()) + " wallets");
    if (!balances) {
        app::logPrint("查询余额失败:", balances.error());
        return;
    }
    std::map<std::string, BigInt> map;
    // Equal keys share one entry. Three lines with two alike give two balances, and BuildAmount
    // then refuses the list because the counts differ.
    for (size_t i = 0; i < keys.size(); ++i) map[eth::PrivateKeyHex(keys[i])] = (*balances)[i];
    {
        // The map is filled outside the lock and moved in whole, so a reader sees either no
        // balances or the full set.
        std::lock_guard lock(mu_);
        accountBalances_ = std::move(map);
    }
    app::logPrint("余额查询成功");
}

// ---- amounts

void FourMeme::BuildAmount() {
    if (!view_) return;
    std::vector<std::string> lines = view_->keyLines();
    const std::map<std::string, BigInt> balances = accountBalances();
    if (lines.empty()) return app::ShowMessage("还未输入要买入的私钥");
    // Compares only counts; a key exchanged for another is caught in the loop, where its balance
    // is not found.
    if (balances.size() != lines.size()) return app::ShowMessage("私钥数量有变更，请重新查询余额");
    for (const std::string& line : lines)
        if (line.empty()) return app::ShowMessage("私钥不能空");

    const int mode = view_->buyModelIndex();
    BigInt fixed = 0, lo = 0, span = 0;
    std::mt19937_64 gen;
    if (mode == kFixed) {
        auto v = common::parseDecimalText(view_->text(Input::BuyAmount));
        if (!v) return app::logPrint("金额设置错误", v.error());
        fixed = tools::toUnits(*v, kCoinDecimals);
    } else if (mode == kRandom) {
        auto min = common::parseDecimalText(view_->text(Input::BuyMinAmount));
        if (!min) return app::ShowMessage("买入最小金额设置错误");
        auto max = common::parseDecimalText(view_->text(Input::BuyMaxAmount));
        if (!max) return app::ShowMessage("买入最大金额设置错误");
        if (*max <= *min) return app::ShowMessage("买入最大金额必须大于最小金额");
        // With 0.1 and 0.3 typed, lo is 10^17 and span is 2 * 10^17, so each amount is 0.1 coin
        // plus a random part drawn from a span of 0.2.
        const Decimal loD = min->shift(kCoinDecimals), hiD = max->shift(kCoinDecimals);
        lo = loD.truncate();
        span = (hiD - loD).truncate();
        gen = millisecondSeededGenerator();
    }
    // For an unknown mode the totals are set to zero and the list keeps its lines.
    if (mode != kPercent && mode != kFixed && mode != kRandom) {
        view_->setText(Output::TotalBuy, "0");
        view_->setText(Output::TotalNum, "0");
        return;
    }

    BigInt total = 0;
    // A stop keeps the lines already rewritten and leaves the totals alone.
    auto stop = [&] { view_->setKeyLines(lines); };
    for (std::string& line : lines) {
        // The balances are keyed by the hex text eth::PrivateKeyHex gives, so a key written in
        // another form is not found here and stops the run.
        const std::string key = keyTextAsWritten(line);
        auto found = balances.find(key);
        if (found == balances.end()) {
            app::logPrint("请先查询账号余额");
            return stop();
        }
        const BigInt& balance = found->second;
        if (balance == 0) {
            app::logPrint("账号余额不足");
            return stop();
        }
        BigInt amount;
        if (mode == kPercent) {
            auto p = common::parseDecimalText(view_->text(Input::BuyPercent));
            // The limit of 100 keeps the amount within the balance, so this mode needs no check
            // against it.
            if (!p || p->sign() < 0 || *p > Decimal::fromU64(100)) {
                app::logPrint("比例设置错误");
                return stop();
            }
            // Multiplies before dividing and drops any fraction of a base unit. 25 percent of 2
            // coins is 2 * 10^18 * 25 / 100 = 5 * 10^17, or 0.5 coin.
            amount = (*p * Decimal::fromInt(balance)).div(Decimal::fromU64(100)).value().truncate();
        } else if (mode == kFixed) {
            amount = fixed;
            // A fixed amount the wallet cannot pay stops the run and names the wallet, while the
            // random mode below lowers the amount to the balance instead.
            if (amount > balance) {
                auto parsed = PrivateKey::parse(key);
                app::logPrint(parsed ? parsed->address().checksum() : std::string(), "，余额不足");
                return stop();
            }
        } else {
            amount = tools::randomBelow(gen, span) + lo;
            if (amount > balance) amount = balance;
        }
        // Written as the amount in whole coins, four dashes and the key, for example "0.5----" and
        // then the key. Start and parseAccount split the line again with amountKeyLine, so the
        // form must stay the same on both sides.
        line = eth::L2S(amount, kCoinDecimals) + "----" + key;
        total += amount;
    }
    view_->setKeyLines(lines);
    view_->setText(Output::TotalBuy, eth::GetEthAmount(total, kCoinDecimals));
    view_->setText(Output::TotalNum, std::to_string(lines.size()));
}

// ---- the list at launch

std::vector<PoolAccount> FourMeme::parseAccount(const std::vector<std::string>& lines) {
    const std::map<std::string, BigInt> balances = accountBalances();
    const app::Session ctx = context();
    std::vector<PoolAccount> out;
    for (const std::string& line : lines) {
        const std::optional<common::AmountKeyLine> fields = common::amountKeyLine(line);
        if (!fields) {
            app::logPrint("格式错误，请点击生成金额");
            return {};
        }
        auto key = PrivateKey::parse(fields->key);
        if (!key) {
            app::logPrint("私钥出现错误：");
            return {};
        }
        // The main wallet already signs the creation in the same bundle, so it may not be a buyer
        // as well.
        if (ctx.mainKey && key->address() == ctx.mainKey->address()) {
            app::ShowMessage("捆绑账号不能包含主账号");
            return {};
        }
        auto amount = eth::Decimal::parse(fields->amount);
        if (!amount) {
            app::logPrint("金额出现错误：", fields->amount);
            return {};
        }
        auto balance = balances.find(eth::PrivateKeyHex(*key));
        if (balance == balances.end()) {
            app::logPrint("还未查询账号余额：", fields->amount);
            return {};
        }
        // The amount goes from whole coins to base units, so "0.5" becomes 5 * 10^17; the balance
        // is already in base units.
        out.push_back(PoolAccount{*key, tools::toUnits(*amount, kCoinDecimals), balance->second});
    }
    return out;
}

}  // namespace fourmeme
