// The app's game mode outputs: the handlers themselves behind the screen's narrow view of them.
#include "foundation/service_registry.hpp"
#include "gamemode/cursor.hpp"
#include "gamemode/mouse_handler.hpp"
#include "gamemode/outputs.hpp"
#include "gamemode/udp_handler.hpp"
#include "gamemode/vrto3d_json_manager.hpp"

namespace nvx::gamemode {

namespace {

class AppMouse : public MouseOutput {
  public:
    void handleEvent(const ImuQuat& sample) override { handler_.handleEvent(sample); }
    void setConfig(const MouseEventHandlerConfig& config) override { handler_.setConfig(config); }

  private:
    // The cursor is made before, and outlives, the handler that moves it.
    std::unique_ptr<CursorFacility> cursor_ = makeSystemCursor();
    MouseHandler handler_{*cursor_};
};

class AppStream : public StreamOutput {
  public:
    void handleEvent(const ImuQuat& sample) override { handler_.handleEvent(sample); }
    QCoro::Task<bool> start(NetworkProtocolConfig config) override {
        return handler_.start(std::move(config));
    }
    void stop() override { handler_.stop(); }
    QCoro::Task<bool> updateConfig(NetworkProtocolConfig config) override {
        return handler_.updateConfig(std::move(config));
    }
    bool hasSocket() const override { return handler_.isRunning(); }

  private:
    UdpHandler handler_;
};

class AppClients : public ClientsOutput {
  public:
    explicit AppClients(std::function<void(int)> clientCount) : handler_(std::move(clientCount)) {}
    QCoro::Task<> stop() override { return handler_.stop(); }

  private:
    WebSocketHandler handler_;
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
