#pragma once
// The services over the companion library's objects. For now they create the objects and keep
// them; the renderer link, the device lists' streams and the display work come later.
#include <cstdint>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "nuvik_native/native_lib.hpp"
#include "services/ar_space_service.hpp"

namespace nvx {

class NativeService {
public:
    QCoro::Task<NativeService*> init(ArSpaceService& arSpace);
    const std::optional<nuvik_native::VirtualDisplay>& virtualDisplay() const { return _virtualDisplay; }
    const std::vector<nuvik_native::ArDevice>& arDevices() const { return _arDevices; }
    const std::vector<nuvik_native::RenderingWindow>& monitors() const { return _monitors; }

private:
    ArSpaceService* _arSpace = nullptr;
    std::optional<nuvik_native::GlassesService> _glasses;
    std::optional<nuvik_native::VirtualDisplay> _virtualDisplay;
    std::optional<nuvik_native::VidraService> _vidra;
    std::optional<nuvik_native::ArBridgeService> _arBridge;
    std::vector<nuvik_native::ArDevice> _arDevices;
    std::vector<nuvik_native::RenderingWindow> _monitors;
};

class VirtualDisplayService {
public:
    explicit VirtualDisplayService(ArSpaceService& arSpace) : _arSpace(&arSpace) {}
    // Immediate: takes the library object of the device service.
    void init(NativeService& native) { _virtualDisplay = native.virtualDisplay(); }

    QCoro::Task<std::vector<std::uint32_t>> getVirtualDisplayIds();
    QCoro::Task<> removeAll();

private:
    const nuvik_native::VirtualDisplay& handle() const;

    ArSpaceService* _arSpace;
    std::optional<nuvik_native::VirtualDisplay> _virtualDisplay;
};

}  // namespace nvx
