#include "services/stand_in_services.hpp"

#include <QUuid>

#include "services/logger.hpp"
#include "services/service_registry.hpp"
#include "services/storage_service.hpp"

namespace nvx {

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
