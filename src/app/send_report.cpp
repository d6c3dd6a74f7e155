/*
 * Turns the outcome of one wallet's transaction into a single log line, worded by where the
 * transaction landed.
 */
#include "app/send_report.hpp"

#include "app/logger.hpp"

namespace app {

void reportSending(const char* failLabel, const eth::Address& wallet, const chain::Sending& s) {
    const std::string who = wallet.checksum();
    switch (s.landing) {
        case chain::Landing::OnChain: logPrintLine("交易已发送:", who, s.tx ? s.tx->hashText() : std::string()); return;
        case chain::Landing::NotLanded:
            // The hash goes last and only when there is a transaction, so the reason keeps its
            // place after the wallet.
            if (s.tx) logPrintLine(failLabel, who, s.error, s.tx->hashText());
            else logPrintLine(failLabel, who, s.error);
            return;
        case chain::Landing::Unknown:
            logPrintLine("交易结果未知:", who, s.tx ? s.tx->hashText() : std::string(), s.error);
            return;
    }
}

}  // namespace app
