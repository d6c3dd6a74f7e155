/*
 * Builds the deployment payload from the built-in hex code and one address, signs and sends it,
 * then polls for the receipt until it yields a contract address, a failure or a timeout. An error
 * in building the payload or the transaction is returned before anything is sent.
 */
#include "chain/cps_deploy.hpp"

#include <thread>

namespace chain {

std::string_view cpsCreationCodeHex() {
    static constexpr std::string_view kCode =
#include "chain/cps_code.inc"
        ;
    return kCode;
}

eth::Result<eth::Bytes> cpsDeployData(const eth::Address& weth) {
    auto code = eth::fromHex(cpsCreationCodeHex());
    if (!code) return code;
    if (code->empty()) return tl::unexpected(eth::Error{"the helper contract's code is not built in"});
    if (weth.isZero()) return tl::unexpected(eth::Error{"the wrapped native coin is the zero address"});
    // An address argument fills one 32-byte ABI word: 12 zero bytes, then the 20 address bytes.
    code->insert(code->end(), 12, 0);
    code->insert(code->end(), weth.bytes.begin(), weth.bytes.end());
    return code;
}

eth::Result<eth::Address> deployCps(const net::RpcClient& rpc, const TransactOpts& opts, const eth::Address& weth,
                                    std::chrono::milliseconds limit, std::chrono::milliseconds poll) {
    auto data = cpsDeployData(weth);
    if (!data) return tl::unexpected(data.error());
    auto tx = createDynamicTx(rpc, opts, *data, std::nullopt, std::nullopt);
    if (!tx) return tl::unexpected(tx.error());
    auto sent = signAndSend(rpc, opts, *tx);
    if (!sent) return tl::unexpected(sent.error());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto receipt = rpc.transactionReceipt(sent->hash);
        // A failed request and a receipt that is not there yet both fall through to another poll.
        if (receipt && *receipt) {
            const net::Receipt& r = **receipt;
            if (r.status != 1) return tl::unexpected(eth::Error{"the deployment " + sent->hashText() + " reverted"});
            if (!r.contractAddress) return tl::unexpected(eth::Error{"the receipt names no contract"});
            return *r.contractAddress;
        }
        // Checked after the look, so even a zero limit asks once. A timeout does not withdraw the
        // transaction, which may still be mined.
        if (std::chrono::steady_clock::now() >= deadline)
            return tl::unexpected(eth::Error{"no receipt for " + sent->hashText() + " in time"});
        std::this_thread::sleep_for(poll);
    }
}

}  // namespace chain
