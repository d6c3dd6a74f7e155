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

#include "app/config_record.hpp"
#include "eth/result.hpp"

namespace app {

constexpr std::string_view kDefaultConfigKey = "tqzrobma5k,39dpv";
constexpr std::string_view kConfigFileName = "evm.conf";

// The 16-byte encryption key: DRAVOLK_CONFIG_KEY when it holds exactly 16 bytes, otherwise the
// built-in default. Never logged.
std::string configKey();
// The user's home directory: $HOME, else the password database's entry, else ".".
std::string homeDirectory();
// The home directory joined with "evm.conf".
std::string confPath();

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
void setLoadedMainKey(eth::SecretText text);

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
