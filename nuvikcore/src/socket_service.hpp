#pragma once
// The server end of the renderer's local socket: one renderer at a time, its messages as
// stream items (with Connected and Disconnected around each connection), and sends to it.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/local_socket.hpp"
#include "base/result.hpp"
#include "host.hpp"
#include "ipc_messages/messages.hpp"

namespace nuvikcore {

inline constexpr std::string_view kSocketTarget = "nuvikcore::socket";

class SocketService final : public Object {
public:
    SocketService() : Object(OpaqueType::SocketService) {}
    ~SocketService() override { stop(); }

    // Items go to this sink from now on; an earlier sink gets nothing more.
    void set_sink(std::int64_t port);
    // Listens on the renderer's socket name; succeeds at once when already serving.
    base::Result<void, std::string> start();
    // Writes one message to the connected renderer.
    base::Result<void, std::string> send(const ipc_messages::ServerMessage& message);
    void stop() override;

    struct Connection;

private:
    void serve(const std::shared_ptr<Connection>& connection);
    void emit(const ipc_messages::ClientMessage& message);

    std::mutex mutex_;  // sink_, connection_
    std::optional<Sink> sink_;
    std::shared_ptr<Connection> connection_;
    std::thread accept_thread_;
    std::atomic<bool> stopping_{false};
    bool serving_ = false;
    std::mutex start_mutex_;
};

}  // namespace nuvikcore
