/*
 * Turns a private key into password-protected keystore JSON, or a keystore file back into the
 * key's hex digits. Both commands share one argument loop and obtain the password before they
 * touch the key or the keystore file. File contents, password and result travel in SecretText, and
 * error texts name the problem without quoting those contents.
 */
#include "cli/wallet_keystore.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "eth/keystore.hpp"

namespace cli {

namespace {

// Upper limit for password and keystore files; a larger file is refused, not cut.
constexpr size_t kMaxFileBytes = 64 * 1024;

eth::Result<eth::SecretText> readSmallFile(const std::string& path, const char* what) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return eth::fail(std::string("cannot open the ") + what);
    std::string text;
    // Reserving the full size up front means the string does not reallocate while growing, which
    // would leave copies of the secret in freed memory. The extra byte lets the loop read one past
    // the limit, so a file of exactly 65536 bytes passes and a longer one is detected.
    text.reserve(kMaxFileBytes + 1);
    char c;
    while (text.size() <= kMaxFileBytes && file.get(c)) text.push_back(c);
    // Wrapped before the checks, so the early returns also hand the text to SecretText.
    eth::SecretText secret(std::move(text));
    if (secret.view().size() > kMaxFileBytes) return eth::fail(std::string("the ") + what + " is too large");
    if (file.bad()) return eth::fail(std::string("cannot read the ") + what);
    return secret;
}

}  // namespace

eth::Result<eth::SecretText> commandPassword(const std::string& passwordFile) {
    if (!passwordFile.empty()) {
        auto text = readSmallFile(passwordFile, "password file");
        if (!text) return text;
        std::string_view line = text->view();
        // Without a newline, find returns npos and the whole text is the line.
        line = line.substr(0, line.find('\n'));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return eth::SecretText(std::string(line));
    }
    // A variable that is set but empty counts as given: encrypt refuses it later, decrypt tries
    // it.
    if (const char* env = std::getenv("DRAVOLK_PASSWORD")) return eth::SecretText(std::string(env));
    return eth::fail("give the password with --password-file F or in DRAVOLK_PASSWORD");
}

eth::Result<eth::SecretText> runWalletKeystore(const std::vector<std::string>& args,
                                               const std::function<std::string()>& readKey) {
    // The caller must pass the command word first; at() throws on an empty list.
    const std::string& command = args.at(0);
    const std::string prefix = "wallet " + command + ": ";
    std::string passwordFile, file;
    eth::KdfKind kind = eth::KdfKind::Scrypt;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--password-file") {
            if (!hasValue) return eth::fail(prefix + "--password-file needs a file");
            passwordFile = args[++i];
        } else if (a == "--kdf" && command == "encrypt") {
            if (!hasValue) return eth::fail(prefix + "--kdf needs scrypt or pbkdf2");
            const std::string& k = args[++i];
            if (k == "scrypt") kind = eth::KdfKind::Scrypt;
            else if (k == "pbkdf2") kind = eth::KdfKind::Pbkdf2;
            else return eth::fail(prefix + "--kdf is scrypt or pbkdf2");
        } else if (a == "--password") {
            // Rejected before the following word is looked at, so a password typed there is not
            // echoed.
            return eth::fail(prefix + "a password is never an argument: use --password-file F or DRAVOLK_PASSWORD");
        } else if (command == "decrypt" && file.empty() && !a.starts_with("--")) {
            file = a;
        } else {
            // An unexpected plain word is described, not printed, as it could be a secret.
            return eth::fail(prefix + "unknown argument " + (a.starts_with("--") ? a : "(a second file)"));
        }
    }
    if (command == "decrypt" && file.empty()) return eth::fail(prefix + "expected a keystore FILE");

    auto password = commandPassword(passwordFile);
    if (!password) return eth::fail(prefix + password.error().message);

    if (command == "encrypt") {
        // Checked before readKey is called, so no key is read when the password is unusable.
        if (password->empty()) return eth::fail(prefix + "the password is empty");
        eth::SecretText keyText(readKey());
        std::string_view k = keyText.view();
        while (!k.empty() && (k.back() == '\n' || k.back() == '\r' || k.back() == ' ')) k.remove_suffix(1);
        auto key = eth::readPrivateKey(k);
        if (!key) return eth::fail(prefix + key.error().message);
        return eth::SecretText(eth::encryptKeystore(*key, password->view(), kind));
    }
    auto text = readSmallFile(file, "keystore file");
    if (!text) return eth::fail(prefix + text.error().message);
    auto key = eth::decryptKeystore(text->view(), password->view());
    if (!key) {
        // The error kind is passed on so that the caller can tell a wrong password from other
        // failures.
        if (key.error().kind == eth::ErrorKind::WrongPassword)
            return eth::fail(prefix + "wrong password, or the file was changed", eth::ErrorKind::WrongPassword);
        return eth::fail(prefix + key.error().message);
    }
    return eth::SecretText(eth::PrivateKeyHex(*key));
}

}  // namespace cli
