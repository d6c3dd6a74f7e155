#pragma once
// The main key's optional password. Without one, evm.conf's "PrivateKey" holds the key as typed,
// as it always did. With one, it holds a keystore (version 3) JSON of the key, and the rest of
// the file keeps its format and encryption.
//
// The password itself never stays in memory: it is wiped once the key is derived from it. What
// stays for the run is the derived key and its parameters, so that a save can seal a key the
// user typed since. A stored keystore that was not opened (three wrong passwords, or cancelled)
// is written back unchanged by every save of the run: the stored key is never lost.
#include <optional>
#include <string>
#include <string_view>

#include "eth/keystore.hpp"
#include "eth/secret_text.hpp"

namespace app {

enum class MainKeyProtection {
    None,      // "PrivateKey" holds the key text
    Unlocked,  // a password is set and was given at start (or set in this run)
    Locked,    // a password is set and was not given: the stored keystore is carried unchanged
};

MainKeyProtection mainKeyProtection();

// At start, after loadConfig: when the loaded "PrivateKey" is a keystore, asks for the password
// (at most three tries, a message after each wrong one). Opened: the loaded record holds the key
// text, so the settings page shows it as before. Not opened: the page's key box stays empty and the
// stored keystore is kept.
void unlockMainKey();

// What a save writes into "PrivateKey" for the key text of the settings page.
// None: the text. Unlocked: a keystore of the key (the text unchanged when it is not a key, so a
// typo never writes a key in the clear; an empty text stays empty). Locked: the stored keystore.
eth::SecretText storedMainKey(std::string_view controlText);

// The settings page's commands. Each asks for what it needs through the dialog service, says what
// went wrong in a message box, and returns whether the protection changed (the caller saves).
// Set or change: the current password first when one is set, then the new one twice.
bool SetMainKeyPassword();
// Remove: the current password, then the key is stored as text again.
bool RemoveMainKeyPassword();

// Back to None, nothing kept (tests).
void resetMainKeyProtection();

}  // namespace app
