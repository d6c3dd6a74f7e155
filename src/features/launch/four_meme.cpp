/*
 * Holds the launch controller's shared state and the wiring to its surroundings: the session
 * source, the task runner, the page and the home page callbacks. The session is fetched anew
 * through context() on each use rather than cached, so a replaced provider takes effect at the
 * next call. The token, picture URL and balances are touched only under the mutex, and the getters
 * hand out copies.
 */
#include "features/launch/four_meme.hpp"

#include "app/connection.hpp"
#include "features/wallet_tools/tool_tasks.hpp"

namespace fourmeme {

const std::vector<net::RaisedToken>& builtinRaisedTokens() {
    // Built once on first use and never changed afterwards, so references to it stay valid.
    static const std::vector<net::RaisedToken> table = [] {
        net::RaisedToken bnb;
        bnb.symbol = "BNB";
        bnb.nativeSymbol = "BNB";
        bnb.symbolAddress = "0xbb4cdb9cbd36b01bd1cbaebf2de08d9173bc095c";
        bnb.deployCost = "0";
        bnb.buyFee = "0.01";
        bnb.sellFee = "0.01";
        bnb.minTradeFee = "0";
        bnb.b0Amount = "8";
        bnb.totalBAmount = "24";
        bnb.totalAmount = "1000000000";
        bnb.logoUrl = "https://static.four.meme/market/68b871b6-96f7-408c-b8d0-388d804b34275092658264263839640.png";
        bnb.tradeLevel = {"0.1", "0.5", "1"};
        bnb.status = "PUBLISH";
        bnb.buyTokenLink = "https://pancakeswap.finance/swap";
        bnb.reservedNumber = 10;
        bnb.saleRate = "0.8";
        bnb.networkCode = "BSC";
        bnb.platform = "MEME";
        return std::vector<net::RaisedToken>{bnb};
    }();
    return table;
}

FourMeme& FourMeme::shared() {
    // Never deleted, so the object outlives static destruction and a task still running at exit
    // does not find it gone.
    static auto* instance = new FourMeme;
    return *instance;
}

FourMeme::FourMeme(app::SessionSource context, tools::TaskRunner tasks)
    : context_(std::move(context)), tasks_(std::move(tasks)), ownWeb_(std::make_shared<const net::HttpClient>()) {}

void FourMeme::setView(FourMemeView* view) { view_ = view; }
void FourMeme::setHomeRows(tools::HomeRowsSource rows) { homeRows_ = std::move(rows); }
void FourMeme::setHomeSwitch(HomeSwitch homeSwitch) { homeSwitch_ = std::move(homeSwitch); }
void FourMeme::setContextProvider(app::SessionSource context) { context_ = std::move(context); }

app::Session FourMeme::context() const { return context_(); }

// The session's own client wins, and ownWeb_, created in the constructor, is the fallback. The
// result may be the client ctx points to, so keep ctx while using it.
const net::HttpClient& FourMeme::web(const app::Session& ctx) const { return ctx.web ? *ctx.web : *ownWeb_; }

void FourMeme::runTask(std::function<void()> task) { tools::startTask(tasks_, std::move(task)); }

bool FourMeme::hasSession() const {
    std::lock_guard lock(mu_);
    return !session_.empty();
}

std::string FourMeme::imageUrl() const {
    std::lock_guard lock(mu_);
    return imageUrl_;
}

std::map<std::string, eth::BigInt> FourMeme::accountBalances() const {
    // The map is copied under the lock, so the caller can walk it while a balance query replaces
    // the original.
    std::lock_guard lock(mu_);
    return accountBalances_;
}

void FourMeme::resetForTests() {
    // Clears only the fields the mutex guards; the view, callbacks and session source stay set.
    std::lock_guard lock(mu_);
    accountBalances_.clear();
    session_.clear();
    imageUrl_.clear();
}

}  // namespace fourmeme
