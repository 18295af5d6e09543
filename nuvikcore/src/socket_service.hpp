#pragma once
// The server end of the renderer's local socket: one renderer at a time, its messages as
// stream items (with Connected and Disconnected around each connection), and sends to it.
//
// While a renderer is connected, another one is refused, with a line in the log that names its
// process; one that connects while the renderer before it is going is served once that one's
// messages and its Disconnected are out.
//
// Each connection has a reader and a writer thread of its own. The reader reads no more while
// kWaitingItems messages (or kWaitingBytes) it posted wait for the app: the renderer's bytes
// then wait in the socket, and the renderer's own writes in turn, so the app's memory does not
// grow with what the renderer sends, and nothing is dropped. A send only queues the text (a
// bounded queue), so no caller waits on a renderer that does not read; a write that cannot
// finish in its time closes that connection, so the renderer never gets a cut text followed by
// another. A connection that is closed first delivers what was already waiting to be read from
// it, as far as the app has room.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/dropped_input.hpp"
#include "base/local_socket.hpp"
#include "base/result.hpp"
#include "host.hpp"
#include "records/messages.hpp"

namespace base::json {
class TextSplitter;
}

namespace nuvikcore {

inline constexpr std::string_view kSocketTarget = "nuvikcore::socket";

class SocketService final : public Object {
  public:
    // Texts that may wait for one connection's writer; a send beyond them fails.
    static constexpr std::size_t kQueuedTexts = 64;
    // Messages of the renderer that may wait for the app before the reader stops reading.
    static constexpr std::uint32_t kWaitingItems = 4096;
    static constexpr std::uint64_t kWaitingBytes = std::uint64_t{1} << 20;

    SocketService() : Object(OpaqueType::SocketService) {}
    ~SocketService() override { stop(); }

    // Items go to this sink from now on; an earlier sink gets nothing more.
    void set_sink(std::int64_t port);
    // Listens on the renderer's socket name; succeeds at once when already serving.
    base::Result<void, std::string> start();
    // Queues one message for the connected renderer and returns at once.
    base::Result<void, std::string> send(const ::records::ServerMessage& message);
    void stop() override;

    struct Connection;

  private:
    void serve(const std::shared_ptr<Connection>& connection);
    // False when the app has no room and the connection is told to stop: it reads no more.
    bool take_texts(base::json::TextSplitter& splitter, Connection& connection);
    bool room_for_more(Connection& connection);
    void log_dropped(const std::string& line);
    void emit(const ::records::ClientMessage& message);

    std::mutex mutex_;  // sink_, connection_
    std::optional<Sink> sink_;
    std::shared_ptr<Connection> connection_;
    // Over every connection: connecting again buys no new allowance.
    base::DroppedInputLines dropped_;
    std::thread accept_thread_;
    std::atomic<bool> stopping_{false};
    bool serving_ = false;
    std::mutex start_mutex_;
};

}  // namespace nuvikcore
