#pragma once
// The encrypted configuration file "evm.conf" in the home directory: the compact JSON of
// ConfigInfo, PKCS#7-padded and encrypted with AES-128-CBC, the key doubling as the IV, the
// ciphertext being the whole file. The file holds the main wallet's private key: it is written
// owner-only (0600) and replaced atomically, so a failed save leaves the previous file whole.
// Reading never fails loudly: a missing, short, wrongly padded, undecodable or foreign-key file
// gives the empty record and the controls keep their built-in defaults.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "eth/result.hpp"

namespace app {

struct HomeBatchConfigBackup {
    std::string TokenAddress;
    int32_t Router = 0;
    bool UseJito = false;
    bool Merge = false;
    std::string BuyPriorityFee;
    std::string SellPriorityFee;
    std::string BuySlippage;
    std::string SellSlippage;
    int32_t BuyModel = 0;
    int32_t SellModel = 0;
    std::string BuyPercent;
    std::string SellPercent;
    std::string BuyAmount;
    std::string SellAmount;
    bool operator==(const HomeBatchConfigBackup&) const = default;
};

struct SettingsConfigBackup {
    bool UseProxy = false;
    std::string ProxyPort;
    std::string PrivateKey;
    std::string ChainName;
    std::string RpcText;
    bool operator==(const SettingsConfigBackup&) const = default;
};

// The automatic buy and sell pages share this record.
struct AutoConfigBackup {
    std::string TargetPrice;
    std::string MinBalance;
    std::string MaxBalance;
    std::string MinPercent;
    std::string MaxPercent;
    std::string MinSpace;
    std::string MaxSpace;
    std::string Slippage;
    int32_t Mode = 0;
    bool operator==(const AutoConfigBackup&) const = default;
};

// Carried in the file without a page: read, kept and written back (defaults for empty values).
struct BrushingConfigBackup {
    std::string PriorityFees;
    std::string Slippage;
    std::string MinBalance;
    std::string MaxBalance;
    std::string MinSpace;
    std::string MaxSpace;
    std::string MinPercent;
    std::string MaxPercent;
    std::string Percent;
    int32_t Mode = 0;
    bool operator==(const BrushingConfigBackup&) const = default;
};

struct FourMemeConfigBackup {
    std::string Name;
    std::string Symbol;
    std::string Description;
    std::string Telegram;
    std::string Website;
    std::string Twitter;
    std::string Gas;
    std::string FirstBuyAmount;
    int32_t RaisedToken = 0;
    int32_t Tag = 0;
    bool operator==(const FourMemeConfigBackup&) const = default;
};

// The root record; JSON keys "home_page", "settings_page", "auto_config_buy_page",
// "auto_config_sell_page", "brushing_config_backup", "four_meme_config_page", in that order.
struct ConfigInfo {
    HomeBatchConfigBackup homePage;
    SettingsConfigBackup settingsPage;
    AutoConfigBackup autoBuyPage;
    AutoConfigBackup autoSellPage;
    BrushingConfigBackup brushing;
    FourMemeConfigBackup fourMemePage;
    bool operator==(const ConfigInfo&) const = default;
};

constexpr std::string_view kDefaultConfigKey = "tqzrobma5k,39dpv";
constexpr std::string_view kConfigFileName = "evm.conf";

// The 16-byte encryption key: DRAVOLK_CONFIG_KEY when it holds exactly 16 bytes, otherwise the
// built-in default. Never logged.
std::string configKey();
// The user's home directory: $HOME, else the password database's entry, else ".".
std::string homeDirectory();
// The home directory joined with "evm.conf".
std::string confPath();

// n bytes of value n appended, 1 <= n <= blockSize.
std::string pkcs7Padding(std::string_view data, size_t blockSize);
// Pads and encrypts with AES-128-CBC, IV = key. The key must be 16 bytes.
[[nodiscard]] eth::Result<std::string> AesEncrypt(std::string_view plaintext, std::string_view key);
// Decrypts and removes the padding. Empty input: "加密字符串错误！". A length that is not a
// multiple of 16, or a padding that is not n bytes of value n with 1 <= n <= 16, is an error.
[[nodiscard]] eth::Result<std::string> AesDecrypt(std::string_view ciphertext, std::string_view key);

// Compact JSON, keys in declaration order.
std::string encodeConfig(const ConfigInfo& config);
// Unknown keys are ignored, missing or null ones keep the empty value; a value of the wrong
// type, an integer outside 32 bits or text that is not one JSON object is an error.
// Field by field: a value of the wrong type or out of range keeps its default and is named in
// `skipped` ("home_page.Router"); so does a record that is not an object. Invalid UTF-8 and lone
// surrogate escapes read as U+FFFD. Fails only for text that is not one JSON object (or null), or
// that is nested deeper than the input bound.
[[nodiscard]] eth::Result<ConfigInfo> decodeConfig(std::string_view json,
                                                   std::vector<std::string>* skipped = nullptr) noexcept;

// Replaces invalid UTF-8 sequences, and \u escapes of unpaired surrogates inside strings, with U+FFFD.
std::string repairJsonText(std::string_view json);

// Reads and decrypts the file; the empty record on any failure.
struct ConfigRead {
    enum class State { Missing, Read, Unreadable };
    State state = State::Missing;
    ConfigInfo config;                 // the defaults unless Read
    std::vector<std::string> skipped;  // fields that kept their defaults (Read)
    std::string reason;                // why the file could not be read (Unreadable); holds no content
    bool regularFile = false;          // whether what is there is a regular file
};
// Missing: no file, or an empty one. Unreadable: there is something, but not our file.
ConfigRead readConfig(const std::string& path, std::string_view key) noexcept;
ConfigInfo readConfigFile(const std::string& path, std::string_view key) noexcept;

// Renames an unreadable file to "<path>.unreadable-<UTC time>" (owner-only) so that a later save
// cannot overwrite it; returns the new path.
[[nodiscard]] eth::Result<std::string> setConfigAside(const std::string& path);
// Encodes, encrypts and replaces the file atomically with mode 0600. Only a regular file is
// replaced: a link is followed to its target, and a target that is anything else is refused.
[[nodiscard]] eth::Result<void> writeConfigFile(const std::string& path, const ConfigInfo& config,
                                                std::string_view key);
// A file operation's failure in the user's words: what failed, then why, e.g. "无法创建文件：没有权限".
std::string fileErrorText(std::string_view what, int err);
// Where writeFileAtomically failed: making the file, or putting the data in place.
enum class WriteStage { Create, Write };
// Writes data to a temporary file beside path (mode as given), flushes it to disk and renames
// it over path. On failure path is untouched, the temporary file removed and *failedAt set.
[[nodiscard]] eth::Result<void> writeFileAtomically(const std::string& path, std::string_view data,
                                                    unsigned mode = 0600, WriteStage* failedAt = nullptr);

// As writeFileAtomically, but the file must not exist yet: it is created whole or not at all, and an
// existing file (of any kind) is never replaced: then false. path is not followed as a link.
[[nodiscard]] eth::Result<bool> createFileExclusively(const std::string& path, std::string_view data,
                                                      unsigned mode = 0600, WriteStage* failedAt = nullptr);

// The carried record as it is written back: empty texts replaced by the defaults, Mode 0.
BrushingConfigBackup carriedBrushing(const BrushingConfigBackup& loaded);
// The record a save writes: the control values of fromControls, the fixed values (false, empty,
// 0) where no control feeds a field, and the carried record from what was loaded at start.
ConfigInfo recordForSave(const ConfigInfo& fromControls, const ConfigInfo& loaded);

// ---- The process's configuration.

// Reads confPath() with configKey() into the in-memory record (empty on any failure). A file that
// cannot be read is moved aside; one that cannot be moved either (not owned, not a regular file)
// makes every save of this run refuse, so it is never written over. Either is a start-up notice
// shown in a message box (app/startup_notices.hpp).
void loadConfig();
// The record read at start; a save does not change it.
ConfigInfo loadedConfig();
// Replaces the loaded "PrivateKey" (the main key's password opened or kept the stored keystore,
// app/main_key_password.hpp). The previous text is wiped.
void setLoadedMainKey(std::string text);

// The page side of a save: reads every saved control into a record. Called on the UI thread.
class ConfigView {
public:
    virtual ~ConfigView() = default;
    virtual ConfigInfo readControls() = 0;
};

// Reads the controls (through the UI thread when called from a background task), writes the
// file and logs "已保存所有配置", or "保存失败:" and the reason when encrypting or writing fails.
// `error`, when given, receives why a save failed (no content of the record).
bool SaveConfig(ConfigView& view, std::string* error = nullptr);

}  // namespace app
