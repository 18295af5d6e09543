#include "services/native_service.hpp"

#include <stdexcept>

#include "services/service_registry.hpp"
#include "services/storage_service.hpp"

namespace nvx {

using namespace nuvik_native;

QCoro::Task<NativeService*> NativeService::init(ArSpaceService& arSpace) {
    _arSpace = &arSpace;
    _glasses = co_await GlassesService::newInstance();
    _virtualDisplay = co_await VirtualDisplay::newInstance();
    _vidra = co_await VidraService::newInstance();
    _arBridge = co_await ArBridgeService::newInstance();
    _arDevices = co_await _glasses->getConnectedDevices();
    _monitors = co_await common_monitor_handler::getRenderingWindows();
    co_return this;
}

const VirtualDisplay& VirtualDisplayService::handle() const {
    if (!_virtualDisplay) throw std::logic_error("VirtualDisplayService has no virtual-display handle");
    return *_virtualDisplay;
}

QCoro::Task<std::vector<std::uint32_t>> VirtualDisplayService::getVirtualDisplayIds() {
    co_return co_await handle().getVirtualDisplayIds();
}

QCoro::Task<> VirtualDisplayService::removeAll() { co_await handle().removeAllVirtualDisplays(); }

}  // namespace nvx
