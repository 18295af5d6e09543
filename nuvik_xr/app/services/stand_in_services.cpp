#include "services/stand_in_services.hpp"

#include <QUuid>

#include "services/logger.hpp"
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

QCoro::Task<ArSpaceService*> ArSpaceService::init() {
    _socket = co_await nuvik_native::SocketService::newInstance();
    _immersiveAssets = service<StorageService>().immersiveAssets();
    co_return this;
}

QCoro::Task<> ArSpaceService::sendMessageToArSpace(nuvik_native::ServerMessage message) {
    try {
        if (_socket) co_await _socket->sendEvent(message);
    } catch (const std::exception& error) {
        logInfo(std::string("SendServerMessageError: ") + error.what());
    }
}

}  // namespace nvx
