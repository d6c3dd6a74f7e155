/*
 * Holds the shared ground of the home controller: where its session comes from, how its tasks are
 * started and how its pool state is read. The pool is a shared immutable record behind the home
 * data lock; readers take the pointer under the lock and then work without it. Gas prices sit
 * behind a separate mutex.
 */
#include "features/home/home_batch.hpp"

#include "app/background.hpp"
#include "app/ui_thread.hpp"

namespace home {

HomeDataLock& homeDataLock() {
    static auto* mu = new HomeDataLock;  // outlives every task still running at exit
    return *mu;
}

HomeBatch& HomeBatch::shared() {
    static auto* controller = new HomeBatch;  // lives for the whole run, also past the window
    return *controller;
}

HomeBatch::HomeBatch(ContextProvider context, TaskRunner tasks)
    : context_(std::move(context)), tasks_(std::move(tasks)) {}

HomeBatch::~HomeBatch() {
    scheduler_.removeAll();
    list_.setFollower(nullptr);
}

void HomeBatch::setContextProvider(ContextProvider context) { context_ = std::move(context); }

void HomeBatch::setRefreshPeriod(std::chrono::milliseconds period) { refreshPeriod_ = period; }

app::Session HomeBatch::context() const { return context_ ? context_() : app::Session{}; }

void HomeBatch::runTask(std::function<void()> task) {
    if (tasks_) tasks_(std::move(task));
    else app::runInBackground(std::move(task));
}

// Prefers the session's own binding and otherwise builds one from the chain's contract address;
// null means that failed, and callers must check.
std::shared_ptr<const chain::Cps> HomeBatch::binding(const app::Session& ctx) {
    if (ctx.cps) return ctx.cps;
    auto cps = chain::NewCps(ctx.chain.Cps);
    if (!cps) return nullptr;
    return std::make_shared<const chain::Cps>(std::move(*cps));
}

size_t HomeBatch::accountCount() const { return list_.size(); }

std::optional<Account> HomeBatch::account(const eth::Address& address) const { return list_.account(address); }

PoolState HomeBatch::pool() const { return *poolRecord(); }

std::shared_ptr<const PoolState> HomeBatch::poolRecord() const {
    HomeLock lock(homeDataLock());
    return pool_;
}

eth::Decimal HomeBatch::currentPrice() const { return poolRecord()->currentPrice; }

GasState HomeBatch::gas() const {
    // The pool record is fetched before gasMu_ is taken, so the two locks are not held together.
    std::shared_ptr<const PoolState> p = poolRecord();
    std::lock_guard lock(gasMu_);
    GasState g = gas_;
    g.buyGasLimit = p->buyGasLimit;
    g.sellGasLimit = p->sellGasLimit;
    return g;
}

void HomeBatch::stopPoolRefresh(bool wait) {
    clearPoolJobs();
    // On the UI thread waiting is skipped: a run that itself waits for that thread would never
    // finish.
    if (wait && !app::UiThread::isUiThread()) scheduler_.waitForRuns();
}

void HomeBatch::resetForTests() {
    // The jobs stop first, so that no running refresh publishes a pool after the reset.
    stopPoolRefresh(true);
    list_.clear();
    {
        HomeLock lock(homeDataLock());
        publishPool(PoolState{});
    }
    std::lock_guard lock(gasMu_);
    gas_ = GasState{};
}

}  // namespace home
