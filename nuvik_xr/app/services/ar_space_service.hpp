#pragma once
// Renderer control: creates the socket service and keeps the enabled environments; it starts no
// renderer yet, so it is never connected.
#include <QObject>

#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "nuvik_native/native_lib.hpp"

namespace nvx {

class ArSpaceService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool arSpaceConnected READ arSpaceConnected NOTIFY arSpaceConnectedChanged)

public:
    QCoro::Task<ArSpaceService*> init();
    const std::vector<nuvik_native::ImmersiveAsset>& immersiveAssets() const { return _immersiveAssets; }

    bool arSpaceConnected() const { return false; }
    Q_INVOKABLE void stopArSpaceProcessIfRunning() {}
    // Never raises: a failure is logged and the message dropped.
    QCoro::Task<> sendMessageToArSpace(nuvik_native::ServerMessage message);

signals:
    void arSpaceConnectedChanged();

private:
    std::optional<nuvik_native::SocketService> _socket;
    std::vector<nuvik_native::ImmersiveAsset> _immersiveAssets;
};

}  // namespace nvx
