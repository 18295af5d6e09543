#include "services/stand_in_services.hpp"

#include <QUuid>

#include "services/service_registry.hpp"
#include "services/storage_service.hpp"

namespace nvx {

QCoro::Task<> UserFeedbackService::init() {
    auto store = openPlainStore();
    store->setValue("should_review_times_launched",
                    QVariant::fromValue<qlonglong>(store->value("should_review_times_launched", 0).toLongLong() + 1));
    co_return;
}

UserFeedbackService& UserFeedbackService::to() { return service<UserFeedbackService>(); }

QCoro::Task<> InAppUpdateService::init() { co_return; }

InAppUpdateService& InAppUpdateService::to() { return service<InAppUpdateService>(); }

QCoro::Task<> AnalyticsService::init() {
    auto store = openPlainStore();
    _userId = store->value("userId").toString();
    if (_userId.isEmpty()) {
        _userId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        store->setValue("userId", _userId);
    }
    _initialised = true;
    co_return;
}

QCoro::Task<> Vrto3dJsonManager::init() { co_return; }

}  // namespace nvx
