#include "services/ar_space_control.hpp"

#include <QObject>

#include "services/ar_space_service.hpp"

namespace nvx {

ArSpaceServiceControl::ArSpaceServiceControl(ArSpaceService& service)
    : _service(&service), _connected(service.arSpaceConnected()) {
    _watch = QObject::connect(&service, &ArSpaceService::arSpaceConnectedChanged, &service,
                              [this] { _connected.set(_service->arSpaceConnected()); });
}

ArSpaceServiceControl::~ArSpaceServiceControl() { QObject::disconnect(_watch); }

void ArSpaceServiceControl::stopArSpaceProcessIfRunning() { _service->stopArSpaceProcessIfRunning(); }

QCoro::Task<> ArSpaceServiceControl::sendMessageToArSpace(nuvik_native::ServerMessage message) {
    return _service->sendMessageToArSpace(std::move(message));
}

}  // namespace nvx
