#pragma once
// What the game mode screen needs of its head-tracking outputs, kept narrow so that the screen's
// rules (which output is fed, in which order, when it is started, stopped or given new settings)
// are tested with recording outputs, and the app's outputs are the handlers themselves.
#include <cstdint>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "gamemode/imu_handler.hpp"
#include "gamemode/mouse_event_handler_config.hpp"
#include "gamemode/network_protocol_config.hpp"

namespace nvx::gamemode {

// May throw from handleEvent; the sample then reaches no output after this one.
using Output = ImuHandler;

// Head rotation to cursor moves: holds nothing, so it is only fed or not.
class MouseOutput : public Output {
  public:
    virtual void setConfig(const MouseEventHandlerConfig& config) = 0;
};

// A UDP stream with its own socket.
class StreamOutput : public Output {
  public:
    // True once a socket is bound.
    virtual QCoro::Task<bool> start(NetworkProtocolConfig config) = 0;
    virtual void stop() = 0;
    // Stops and starts again with the new settings.
    virtual QCoro::Task<bool> updateConfig(NetworkProtocolConfig config) = 0;
    virtual bool hasSocket() const = 0;
};

// The client table that game mode only ever stops.
class ClientsOutput {
  public:
    virtual ~ClientsOutput() = default;
    virtual QCoro::Task<> stop() = 0;
};

// How the screen makes each output on its first use.
struct OutputFactory {
    std::function<std::shared_ptr<MouseOutput>()> mouse;
    std::function<std::shared_ptr<StreamOutput>()> stream;
    std::function<std::shared_ptr<ClientsOutput>(std::function<void(int)> clientCount)> clients;
    // Writes the VR-to-3-D driver's default file with this head-pose port when it has none.
    std::function<QCoro::Task<>(std::int64_t port)> prepareSteamVRConfig;
};

// The app's outputs: the head-rotation mouse handler, the UDP streams and the client table.
OutputFactory appOutputs();

}  // namespace nvx::gamemode
