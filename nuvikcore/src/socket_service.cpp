#include "socket_service.hpp"

#include <array>
#include <chrono>
#include <vector>

#include "base/json_stream.hpp"
#include "base/log.hpp"
#include "common_qov/storage_manager.hpp"
#include "convert.hpp"
#include "nuvik_native/record_codec.hpp"
#include "nuvikcore/wire.hpp"

namespace nuvikcore {

namespace {

// How often the waiting threads look again: nothing here can block on the socket for good.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

}  // namespace

struct SocketService::Connection {
    base::LocalSocketReadHalf reader;
    base::LocalSocketWriteHalf writer;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::thread thread;  // joined by the accepting thread, never by itself
};

namespace {

void end_connections(std::vector<std::shared_ptr<SocketService::Connection>>& connections, bool all) {
    for (auto it = connections.begin(); it != connections.end();) {
        if (all) (*it)->stop = true;
        if (all || (*it)->done) {
            if ((*it)->thread.joinable()) (*it)->thread.join();
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void SocketService::set_sink(std::int64_t port) {
    std::lock_guard lock(mutex_);
    sink_.emplace(port);
}

base::Result<void, std::string> SocketService::start() {
    std::lock_guard start_lock(start_mutex_);
    if (serving_) return {};
    auto path = common_qov::socket_name();
    if (!path) return base::make_unexpected(path.error());
    auto name = base::LocalSocketName::resolve(common_qov::kSocketName);
    if (!name) return base::make_unexpected(name.error().message);
    if (name->path() != *path)
        return base::make_unexpected("the socket would be at " + name->path() + " instead of " + *path);
    auto listener = base::LocalSocketListener::bind(*name);
    if (!listener) return base::make_unexpected("cannot listen on " + *path + ": " + listener.error().message);
    if (auto nonblocking = listener->set_nonblocking(true); !nonblocking)
        return base::make_unexpected("cannot listen on " + *path + ": " + nonblocking.error().message);
    stopping_ = false;
    serving_ = true;
    accept_thread_ = std::thread([this, listener = std::make_shared<base::LocalSocketListener>(std::move(*listener))] {
        std::vector<std::shared_ptr<Connection>> connections;
        while (!stopping_) {
            end_connections(connections, false);
            auto stream = listener->accept();
            if (!stream) {
                if (stream.error().kind != base::SocketErrorKind::WouldBlock)
                    base::log::error(kSocketTarget, "accepting a connection failed: {}", stream.error().message);
                std::this_thread::sleep_for(kPollInterval);
                continue;
            }
            if (auto nonblocking = stream->set_nonblocking(true); !nonblocking) {
                base::log::error(kSocketTarget, "a connection could not be set up: {}", nonblocking.error().message);
                continue;
            }
            // A new renderer replaces the one before: its Disconnected comes first.
            end_connections(connections, true);
            auto connection = std::make_shared<Connection>();
            auto [reader, writer] = std::move(*stream).split();
            connection->reader = std::move(reader);
            connection->writer = std::move(writer);
            {
                std::lock_guard lock(mutex_);
                connection_ = connection;
            }
            connection->thread = std::thread([this, connection] { serve(connection); });
            connections.push_back(std::move(connection));
        }
        end_connections(connections, true);
    });
    base::log::info(kSocketTarget, "serving {}", *path);
    return {};
}

void SocketService::serve(const std::shared_ptr<Connection>& connection) {
    emit(ipc_messages::ClientMessage::of(ipc_messages::ClientMessage::Kind::Connected));
    base::json::TextSplitter splitter;
    std::array<char, 4096> buffer{};
    while (!connection->stop) {
        auto n = connection->reader.read(buffer);
        if (!n) {
            if (n.error().kind == base::SocketErrorKind::WouldBlock) {
                std::this_thread::sleep_for(kPollInterval);
                continue;
            }
            if (n.error().kind != base::SocketErrorKind::BrokenPipe)
                base::log::error(kSocketTarget, "reading from the renderer failed: {}", n.error().message);
            break;
        }
        splitter.feed(std::string_view(buffer.data(), *n));
        while (auto text = splitter.next()) {
            if (!*text) {
                base::log::error(kSocketTarget, "skipped bytes from the renderer: {}", text->error().message);
                continue;
            }
            auto message = ipc_messages::ClientMessage::from_json(**text);
            if (!message) {
                base::log::error(kSocketTarget, "skipped a message from the renderer ({}): {}", message.error().text(),
                                 **text);
                continue;
            }
            emit(*message);
        }
    }
    {
        std::lock_guard lock(mutex_);
        if (connection_ == connection) connection_.reset();
    }
    emit(ipc_messages::ClientMessage::of(ipc_messages::ClientMessage::Kind::Disconnected));
    connection->done = true;
}

void SocketService::emit(const ipc_messages::ClientMessage& message) {
    Bytes reply;
    try {
        auto native = convert::to_native(message);
        reply = wire::success_reply([&](wire::Writer& w) { nuvik_native::codec::write(w, native); });
    } catch (const std::exception& error) {
        base::log::error(kSocketTarget, "skipped a message that cannot cross the bridge: {}", error.what());
        return;
    }
    std::lock_guard lock(mutex_);
    if (sink_) sink_->post(reply);
}

base::Result<void, std::string> SocketService::send(const ipc_messages::ServerMessage& message) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex_);
        connection = connection_;
    }
    if (!connection) return base::make_unexpected(std::string("no renderer is connected"));
    if (auto written = connection->writer.write_all(message.to_json()); !written)
        return base::make_unexpected("sending to the renderer failed: " + written.error().message);
    return {};
}

void SocketService::stop() {
    std::lock_guard start_lock(start_mutex_);
    stopping_ = true;
    if (accept_thread_.joinable()) accept_thread_.join();
    serving_ = false;
}

}  // namespace nuvikcore
