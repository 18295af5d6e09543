#include "foundation/app_router.hpp"

#include "foundation/logger.hpp"

namespace nvx {

AppRouter& AppRouter::instance() {
    static AppRouter router;
    return router;
}

void AppRouter::attach(QObject* stack) {
    stack_ = stack;
    // A stack that goes takes the update screen with it.
    if (!stack) updateViewClosed();
}

QCoro::Task<> AppRouter::blockForUpdate(QVariantMap item) {
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the coroutine's own copy (GCC 12)
    const QVariantMap offered = item;
    if (!context()) co_return;
    if (updateViewGone_) {
        logDebug("Update view is already open");
        co_return;
    }
    nuvik_native::Async<void> gone;
    updateViewGone_ = gone;
    emit blockForUpdateRequested(offered);
    co_await gone;
}

void AppRouter::updateViewClosed() {
    if (!updateViewGone_) return;
    auto gone = *updateViewGone_;
    updateViewGone_.reset();
    gone.set_value();
}

void AppRouter::go(const QString& screen, bool withAnimation) {
    if (!context()) return;
    emit goRequested(screen, withAnimation);
}

void AppRouter::push(const QString& screen) {
    if (!context()) return;
    emit pushRequested(screen);
}

}  // namespace nvx
