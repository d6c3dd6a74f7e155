#pragma once
// Wallets written under a password: one encrypted wallet set (eth/wallet_set.hpp), or one keystore
// file (version 3) per wallet in a new folder, as geth, ethers.js and cast read them. The password
// is asked for twice (app/new_password.hpp) and derived once for the whole save: the files of one
// export share their salt. Everything is written owner-only into the home directory, each file
// created whole or not at all and never over another one.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "eth/keys.hpp"

namespace tools {

// "<stem>.json" with stem the local time ("2024-03-05-07-08-09"; "-2", "-3", … when taken). Logs
// "保存成功,文件径路:%s" and shows "保存成功:" and the path; a failure logs "创建账号文件错误" or
// "保存账号错误" and the reason. The path, or nothing (also when the password was not given).
std::optional<std::string> SaveEncryptedSet(const std::vector<eth::PrivateKey>& keys, std::time_t when);

// A new folder "<stem>-keystore" (0700) holding "UTC--<UTC time>--<address>" per wallet. Logs and
// shows as SaveEncryptedSet ("导出成功,文件夹路径:%s"). The folder, or nothing.
std::optional<std::string> ExportKeystores(const std::vector<eth::PrivateKey>& keys, std::time_t when);

}  // namespace tools
