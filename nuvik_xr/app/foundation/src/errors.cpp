#include "foundation/errors.hpp"

#include "foundation/logger.hpp"
#include "foundation/ui.hpp"

namespace nvx {

QString errorText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Exception: unknown error");
    }
    return {};
}

QCoro::Task<> guarded(QCoro::Task<> operation) {
    std::exception_ptr failure;
    try {
        co_await std::move(operation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    logError(failure);
    UI::instance().presentError(errorText(failure));
}

void detach(QCoro::Task<> step) {
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            reportUnhandled(std::current_exception());
        }
    }(std::move(step));
}

void reportUnhandled(std::exception_ptr error) {
    logError("Unhandled error: " + errorText(error).toStdString());
}

}  // namespace nvx
