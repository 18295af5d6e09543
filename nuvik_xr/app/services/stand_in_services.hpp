#pragma once
// Services whose own work comes later; each does the least that start-up needs of it.
#include <QString>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "nuvik_native/native_lib.hpp"
#include "services/ar_space_control.hpp"

namespace nvx {

// The VR-to-3-D driver's configuration folder: not looked for yet.
class Vrto3dJsonManager {
public:
    QCoro::Task<> init();
};

// Renderer control: creates the socket service and keeps the enabled environments; it starts
// no renderer yet, so it is never connected.
class ArSpaceService : public ArSpaceControl {
public:
    QCoro::Task<ArSpaceService*> init();
    const std::optional<nuvik_native::SocketService>& socket() const { return _socket; }
    const std::vector<nuvik_native::ImmersiveAsset>& immersiveAssets() const { return _immersiveAssets; }

    const Observable<bool>& arSpaceConnected() const override { return _arSpaceConnected; }
    void stopArSpaceProcessIfRunning() override {}
    QCoro::Task<> sendMessageToArSpace(nuvik_native::ServerMessage message) override;

private:
    std::optional<nuvik_native::SocketService> _socket;
    std::vector<nuvik_native::ImmersiveAsset> _immersiveAssets;
    Observable<bool> _arSpaceConnected{false};
};

}  // namespace nvx
