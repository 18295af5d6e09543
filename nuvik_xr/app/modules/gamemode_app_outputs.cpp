// The app's game mode outputs: the handlers themselves behind the screen's narrow view of them.
#include "gamemode/cursor.hpp"
#include "gamemode/mouse_handler.hpp"
#include "gamemode/udp_handler.hpp"
#include "gamemode/vrto3d_json_manager.hpp"
#include "modules/gamemode_outputs.hpp"
#include "services/service_registry.hpp"

namespace nvx::gamemode {

namespace {

class AppMouse : public MouseOutput {
  public:
    void handleEvent(const ImuQuat& sample) override { _handler.handleEvent(sample); }
    void setConfig(const MouseEventHandlerConfig& config) override { _handler.setConfig(config); }

  private:
    // The cursor is made before, and outlives, the handler that moves it.
    std::unique_ptr<CursorFacility> _cursor = makeSystemCursor();
    MouseHandler _handler{*_cursor};
};

class AppStream : public StreamOutput {
  public:
    void handleEvent(const ImuQuat& sample) override { _handler.handleEvent(sample); }
    QCoro::Task<bool> start(NetworkProtocolConfig config) override {
        return _handler.start(std::move(config));
    }
    void stop() override { _handler.stop(); }
    QCoro::Task<bool> updateConfig(NetworkProtocolConfig config) override {
        return _handler.updateConfig(std::move(config));
    }
    bool hasSocket() const override { return _handler.isRunning(); }

  private:
    UdpHandler _handler;
};

class AppClients : public ClientsOutput {
  public:
    explicit AppClients(std::function<void(int)> clientCount) : _handler(std::move(clientCount)) {}
    QCoro::Task<> stop() override { return _handler.stop(); }

  private:
    WebSocketHandler _handler;
};

}  // namespace

OutputFactory appOutputs() {
    return {
        [] { return std::make_shared<AppMouse>(); },
        [] { return std::make_shared<AppStream>(); },
        [](std::function<void(int)> clientCount) {
            return std::make_shared<AppClients>(std::move(clientCount));
        },
        [](std::int64_t port) -> QCoro::Task<> {
            co_await service<Vrto3dJsonManager>().setDefaultConfigFileIfNotExists(port);
        },
    };
}

}  // namespace nvx::gamemode
