#pragma once
// The saved state of the pages: the records of "evm.conf" (app/config_file.hpp reads and writes
// the file, app/config_codec.hpp its text).
#include <cstdint>
#include <string>

#include "eth/secret_text.hpp"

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

// The main wallet's key text is held as secret text from the moment it is read: every copy of the
// record (and so of the key) wipes its key when it is dropped.
struct SettingsConfigBackup {
    bool UseProxy = false;
    std::string ProxyPort;
    eth::SecretText PrivateKey;
    std::string ChainName;
    std::string RpcText;

    SettingsConfigBackup() = default;
    SettingsConfigBackup(bool useProxy, std::string proxyPort, eth::SecretText privateKey, std::string chainName,
                         std::string rpcText)
        : UseProxy(useProxy), ProxyPort(std::move(proxyPort)), PrivateKey(std::move(privateKey)),
          ChainName(std::move(chainName)), RpcText(std::move(rpcText)) {}
    SettingsConfigBackup(const SettingsConfigBackup& o)
        : UseProxy(o.UseProxy), ProxyPort(o.ProxyPort), PrivateKey(o.PrivateKey.copy()), ChainName(o.ChainName),
          RpcText(o.RpcText) {}
    SettingsConfigBackup& operator=(const SettingsConfigBackup& o) {
        if (this != &o) *this = SettingsConfigBackup(o);
        return *this;
    }
    SettingsConfigBackup(SettingsConfigBackup&&) noexcept = default;
    SettingsConfigBackup& operator=(SettingsConfigBackup&&) noexcept = default;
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

}  // namespace app
