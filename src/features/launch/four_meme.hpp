#pragma once
// FourMeme: the controller of the Four开盘 page. Launches a token on the launchpad and buys it in
// the same block from many wallets: the launch form is checked, the main wallet signs in to the
// launchpad's web API, uploads the picture and asks for signed creation arguments; then the
// creation from the main wallet and one helper-contract buy per launch wallet, aimed at the
// address the token will have, go to the bundle relay as one bundle. After the creation is
// confirmed the home page is switched to the new token. The launch wallets come from the checked
// home rows or a key file; their balances from one helper-contract read, their buy amounts from
// one of three modes. One process-wide object; tests make their own.
//
// Files: four_meme.cpp (the object and its state), four_meme_web.cpp (sign-in, upload, the form
// check and the creation request), four_meme_wallets.cpp (the launch wallets and their amounts),
// four_meme_launch.cpp (address prediction, the bundle and the launch).
//
// Threads: the picture picker, the amounts step and the list parsing for the query run on the UI
// thread; the file import, the balance query and the launch on background tasks, which reach the
// page through UiThread::sync. The fields are guarded by one small lock held only for short reads
// and writes. The access token is a secret: it is never logged.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/chain_table.hpp"
#include "app/launchpad_settings.hpp"
#include "app/session.hpp"
#include "eth/decimal.hpp"
#include "features/wallet_tools/tool_support.hpp"
#include "features/wallet_tools/tool_tasks.hpp"
#include "net/http_client.hpp"
#include "net/launchpad_client.hpp"
#include "net/launchpad_records.hpp"
#include "net/relay_client.hpp"

namespace fourmeme {

// Texts the controller reads.
enum class Input {
    Name,          // FourMeme_Name
    Symbol,        // FourMeme_Symbol
    Description,   // FourMeme_Description
    Twitter,       // FourMeme_Twitter
    Website,       // FourMeme_Website
    Telegram,      // FourMeme_Telegram
    Amount,        // FourMeme_Amount
    BuyPercent,    // FourMeme_BuyPercent
    BuyAmount,     // FourMeme_BuyAmount
    BuyMinAmount,  // FourMeme_BuyMinAmount
    BuyMaxAmount,  // FourMeme_BuyMaxAmount
};

// Texts the controller writes.
enum class Output {
    TotalBuy,  // FourMeme_TotalBuy
    TotalNum,  // FourMeme_TotalNum
};

// Positions of FourMeme_BuyModel.
enum BuyMode : int { kPercent = 0, kFixed = 1, kRandom = 2 };

// What the controller needs from its page. Every method is called on the UI thread.
class FourMemeView {
public:
    virtual ~FourMemeView() = default;
    virtual std::string text(Input input) const = 0;
    virtual void setText(Output output, const std::string& text) = 0;
    virtual int raisedTokenIndex() const = 0;   // FourMeme_RaisedToken
    virtual std::string tagText() const = 0;    // FourMeme_Tag
    virtual bool launchTimeChosen() const = 0;  // FourMeme_Extra
    // FourMeme_StartTime (local date and time) in milliseconds since the epoch.
    virtual int64_t startTimeMs() const = 0;
    // The chosen picture's path: the hint of FourMeme_Image.
    virtual std::string imagePath() const = 0;
    // Loads the picture into FourMeme_Image and puts its path into the hint.
    virtual void showImage(const std::string& path) = 0;
    virtual int buyModelIndex() const = 0;  // FourMeme_BuyModel
    // The lines of FourMeme_Keys, and replacing them.
    virtual std::vector<std::string> keyLines() const = 0;
    virtual void setKeyLines(const std::vector<std::string>& lines) = 0;
    // The open-file dialog ImportFile, for key files and for the token's picture; the chosen path,
    // or nothing.
    virtual std::optional<std::string> chooseImportFile() = 0;
    virtual std::optional<std::string> choosePicture() = 0;
};

// Switches the home page to a token: its text, and the positions of the router and the base token
// in the chain record. Called on the UI thread.
using HomeSwitch = std::function<void(const std::string& token, int routerIndex, int baseIndex)>;

// One launch wallet of the bundle.
struct PoolAccount {
    eth::PrivateKey key;
    eth::BigInt buyAmount{0};  // wei spent on the buy, before the service fee
    eth::BigInt ethAmount{0};  // balance at the last query (wei)
};

// The launch form as read on the UI thread.
struct FormInputs {
    std::string name, symbol, description, twitter, website, telegram, amount;
    int raisedToken = 0;
    std::string tag;
    bool launchTimeChosen = false;
    int64_t startTimeMs = 0;
    std::string imagePath;
};

// A form that passed its checks: the creation request without its picture URL, the picture and
// the first buy in wei.
struct CheckedForm {
    net::FourMemeRequest request;
    std::string imagePath;
    eth::BigInt firstBuy{0};
};

// The launchpad's currencies: the one entry the launchpad offers here (BNB).
const std::vector<net::RaisedToken>& builtinRaisedTokens();

class FourMeme {
public:
    // Picture files must be smaller than this.
    static constexpr uint64_t kMaxImageBytes = 5242880;
    // Gas limit of each launch wallet's buy (it cannot be estimated before the token exists).
    static constexpr uint64_t kBuyGasLimit = 500000;

    static FourMeme& shared();

    explicit FourMeme(app::SessionSource context = app::currentSession, tools::TaskRunner tasks = {});
    FourMeme(const FourMeme&) = delete;
    FourMeme& operator=(const FourMeme&) = delete;

    // UI thread.
    void setView(FourMemeView* view);
    FourMemeView* view() const { return view_; }
    void setHomeRows(tools::HomeRowsSource rows);
    void setHomeSwitch(HomeSwitch homeSwitch);
    void setContextProvider(app::SessionSource context);

    // ---- the launchpad's web API (background)
    std::string Generate();                     // a sign-in nonce; empty on failure
    std::string Dex(const std::string& nonce);  // the access token; empty on failure
    bool Login();
    bool UploadImage(const std::string& path);
    // UI thread: the picture picker; true when a file below the size limit was chosen.
    bool ImportImage();
    // The form check; nothing after logging the first failure.
    std::optional<CheckedForm> checkForm(const FormInputs& form);
    // The creation request with the uploaded picture; nothing after logging a failure.
    std::optional<net::FourMemeResp> createToken(net::FourMemeRequest request);

    // ---- launch wallets
    void LoadFromMain();                                    // UI thread
    void LoadFromFile();                                    // UI thread; the reading on a background task
    void readPrivateKeysFromFile(const std::string& path);  // background
    // UI thread: the keys of the list for the query; empty when a line is empty or not a key.
    std::vector<eth::PrivateKey> getAccountFromMemo();
    void QueryETH(const std::vector<eth::PrivateKey>& keys);  // background
    void BuildAmount();                                       // UI thread: 生成金额
    // The list as the launch reads it; empty (after its log line or message) when it is not valid.
    std::vector<PoolAccount> parseAccount(const std::vector<std::string>& lines);

    // ---- the launch
    // The CREATE2 salt inside the creation arguments: the second word of the tuple the first word
    // points to. Fails when the text does not decode or is too short for that word.
    static eth::Result<eth::Hash32> getSalt(const std::string& createArg);
    eth::Result<eth::Address> getFourAddr(const std::string& createArg) const;
    static eth::Result<eth::Address> getFourAddr(const app::Session& ctx, const std::string& createArg);
    // The service fee of a buy by the Pool triple of the fee schedule.
    eth::Decimal getFeeAmount(const eth::BigInt& amount) const;
    static eth::Decimal getFeeAmount(const app::Session& ctx, const eth::BigInt& amount);
    // Signs the creation and the buys, posts them as one bundle, waits for the creation and
    // switches the home page: (success, the message to log).
    std::pair<bool, std::string> BundleTxs(const eth::BigInt& firstBuy, const net::RaisedToken& raised,
                                           const net::FourMemeResp& resp);
    // Background: the whole launch (开盘并买入).
    void Start();

    // ---- state, for the page and tests
    bool hasSession() const;
    std::string imageUrl() const;
    std::map<std::string, eth::BigInt> accountBalances() const;
    void resetForTests();

private:
    app::Session context() const;
    const net::HttpClient& web(const app::Session& ctx) const;
    // The launchpad's web API at the context's base URL.
    net::LaunchpadClient launchpad(const app::Session& ctx) const;
    // The access token of the last sign-in (empty before one).
    std::string session() const;
    // The main wallet left out, each wallet once, the keys into the list.
    void setWallets(const std::vector<eth::PrivateKey>& keys);
    void runTask(std::function<void()> task);

    app::SessionSource context_;
    tools::TaskRunner tasks_;
    tools::HomeRowsSource homeRows_;
    HomeSwitch homeSwitch_;
    FourMemeView* view_ = nullptr;  // UI thread only
    std::shared_ptr<const net::HttpClient> ownWeb_;

    mutable std::mutex mu_;  // the fields below
    std::map<std::string, eth::BigInt> accountBalances_;
    std::string session_;
    std::string imageUrl_;
};

}  // namespace fourmeme
