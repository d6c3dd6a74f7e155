// The gas estimator of the home controller: the gas combos, the batch's prices, the service fee
// triples, and the gas-limit probe of a buy on the current pool with its cost texts.
#include "app/dialogs.hpp"
#include "app/logger.hpp"
#include "app/ui_thread.hpp"
#include "eth/amounts.hpp"
#include "features/home/home_batch.hpp"

namespace home {

using eth::Address;
using eth::BigInt;
using eth::Decimal;

// These two overloads read the fee schedule of the current context on each call. Code that already
// holds a session passes its schedule to the overloads below, so the fee stays the same through
// one run.
Decimal HomeBatch::getFeeAmount(const BigInt& amount) const { return getFeeAmount(context().fees, amount); }

Decimal HomeBatch::getBundleFeeAmount(const BigInt& amount) const { return getBundleFeeAmount(context().fees, amount); }

Decimal HomeBatch::getFeeAmount(const app::FeeSchedule& f, const BigInt& amount) {
    return common::serviceFee(amount, f.BaseFee, f.BaseMin, f.BaseMax);
}

Decimal HomeBatch::getBundleFeeAmount(const app::FeeSchedule& f, const BigInt& amount) {
    return common::serviceFee(amount, f.BundleBaseFee, f.BundleMin, f.BundleMax);
}

common::GasChoice HomeBatch::getGas() { return readGasCombo(Input::BuyGasPrice); }

// Blocks until the UI thread has read the box, so it can be called from a worker. Without a window
// the text stays empty and is parsed like any other input.
common::GasChoice HomeBatch::readGasCombo(Input combo) {
    std::string text;
    app::UiThread::sync([&] {
        if (view_) text = view_->text(combo);
    });
    common::GasChoice g = common::parseGasText(text);
    if (!g.valid) app::ShowMessage("gas设置错误");
    return g;
}

std::optional<chain::Gas> HomeBatch::batchGas(const common::GasChoice& choice) {
    if (!choice.valid) return std::nullopt;
    // A fixed price serves as both tip and fee cap: a choice of 3 gwei gives 3 and 3. It needs no
    // node, which is why this overload fetches the context only for automatic gas.
    if (!choice.automatic) return chain::Gas{choice.price, choice.price};
    return batchGas(choice, context());
}

std::optional<chain::Gas> HomeBatch::batchGas(const common::GasChoice& choice, const app::Session& ctx) {
    if (!choice.valid) return std::nullopt;
    if (!choice.automatic) return chain::Gas{choice.price, choice.price};
    // Starting out as an error sends a missing node through the same log line and empty result as
    // a failed query.
    eth::Result<chain::Gas> params = eth::fail("未连接节点");
    if (ctx.node) params = ctx.node->gas();
    if (!params) {
        app::logPrint("获取gas失败：", params.error());
        return std::nullopt;
    }
    return *params;
}

void HomeBatch::getAutoGas() {
    app::Session ctx = context();
    if (ctx.mainBalance <= 1000000) return;
    if (!ctx.node || !ctx.mainKey) return;
    auto params = ctx.node->gas();
    if (!params) return;
    {
        std::lock_guard lock(gasMu_);
        gas_.prices = *params;
    }
    // Holding the shared record keeps venue and snapshot, which are references into it, alive and
    // consistent during the node calls without holding the lock. Only the key is copied, because
    // its native flag is changed below.
    const std::shared_ptr<const PoolState> record = poolRecord();
    const std::shared_ptr<const Venue>& venue = record->venue;
    PoolKey key = record->key;
    const PoolSnapshot& snapshot = record->snapshot;
    uint64_t limit = 0;
    auto cps = binding(ctx);
    if (venue && cps) {
        // The connection's chain decides whether the base token is the native coin.
        key.baseIsNative = key.base == ctx.chain.WETH.Addr;
        auto tx = venue->probe(*cps, key, snapshot, BigInt(kProbeAmount), FeeTerms{ctx.fees, ctx.feeReceiver});
        if (tx)
            limit = GetGasLimit(ctx, tx->value, tx->data, params->tipCap, params->feeCap, ctx.mainKey->address(),
                                ctx.chain.Cps);
    }
    // The estimate belongs to the query it was probed on; a newer query starts without one.
    HomeLock lock(homeDataLock());
    // The limit is still 0 here when there is no venue or binding, or when the probe or the
    // estimate failed. That 0 is published too and replaces an earlier estimate.
    if (pool_->generation != record->generation) return;
    // Published records are not edited in place: a changed copy replaces the pointer, so readers
    // holding the old record see no change.
    PoolState next = *pool_;
    next.buyGasLimit = limit;
    next.sellGasLimit = limit;
    publishPool(std::move(next));
}

// Returns 0 when no estimate could be had; computeGasFee then shows a cost of 0.
uint64_t HomeBatch::GetGasLimit(const app::Session& ctx, const BigInt& value, const eth::Bytes& data,
                                const BigInt& tipCap, const BigInt& feeCap, const Address& from, const Address& to) {
    if (!ctx.node) return 0;
    net::CallMessage msg;
    msg.from = from;
    msg.to = to;
    msg.value = value;
    msg.data = data;
    msg.maxFeePerGas = feeCap;
    msg.maxPriorityFeePerGas = tipCap;
    auto gas = ctx.node->estimateGas(msg);
    if (!gas) {
        app::logPrint("查询gas limit失败2：", gas.error());
        return 0;
    }
    return *gas;
}

std::pair<std::string, std::string> HomeBatch::computeGasFee() const {
    const GasState g = gas();
    if (!g.prices || g.buyGasLimit == 0) return {"0", "0"};
    // Example: a tip of 3 gwei times a limit of 200000 is 6×10^14 wei, or 0.0006 coins.
    BigInt buy = g.prices->tipCap * BigInt(static_cast<unsigned long>(g.buyGasLimit));
    BigInt sell = g.prices->tipCap * BigInt(static_cast<unsigned long>(g.sellGasLimit));
    return {eth::BigIntRsh(buy, 18), eth::BigIntRsh(sell, 18)};
}

}  // namespace home
