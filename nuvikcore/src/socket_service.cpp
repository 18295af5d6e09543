#include "socket_service.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <vector>

#include <fmt/format.h>

#include "base/byte_text.hpp"
#include "base/dropped_input.hpp"
#include "base/json_stream.hpp"
#include "base/log.hpp"
#include "common_qov/storage_manager.hpp"
#include "nuvikcore/replies.hpp"
#include "records/bridge.hpp"

namespace nuvikcore {

namespace {

// How often the waiting threads look again: nothing here can block on the socket for good.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// What a connection that goes still reads of what was waiting, at most.
constexpr std::size_t kDrainLimit = std::size_t{4} << 20;

std::string shown(std::string_view bytes) {
    return base::shown_run(bytes, base::readable_bytes);
}

}  // namespace

struct SocketService::Connection {
    base::LocalSocketReadHalf reader;
    base::LocalSocketWriteHalf writer;
    std::string peer;          // the renderer's process, as the log names it
    std::thread read_thread;   // joined by the accepting thread, never by itself
    std::thread write_thread;  // likewise
    std::atomic<bool> read_done{false};
    std::atomic<bool> write_done{false};

    std::mutex mutex;  // the fields below
    std::condition_variable wake;
    bool stop = false;     // closed by its writer, or the service stops
    bool closing = false;  // nothing more is written
    std::deque<std::string> queue;
    // Whether the renderer is still there, asked by the accepting thread: a read that finds
    // nothing waiting answers yes; a renderer that has gone leaves its last bytes and its end to
    // read instead, and the reader ends.
    std::uint64_t asked = 0;
    std::uint64_t answered = 0;

    // The reader reads what is waiting and ends; the writer drops what it still holds.
    void end() {
        std::lock_guard lock(mutex);
        stop = closing = true;
        queue.clear();
        wake.notify_all();
    }
    void close_writer() {
        std::lock_guard lock(mutex);
        closing = true;
        queue.clear();
        wake.notify_all();
    }
    bool stopping() {
        std::lock_guard lock(mutex);
        return stop;
    }
    // Sleeps one poll interval, or less when the connection is told to stop or, with
    // `answering`, asked whether the renderer is still there.
    void pause(bool answering = true) {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, kPollInterval, [&] { return stop || (answering && asked != answered); });
    }
    std::uint64_t question() {
        std::lock_guard lock(mutex);
        return asked;
    }
    // A read begun after `question` found nothing waiting.
    void still_there(std::uint64_t question) {
        std::lock_guard lock(mutex);
        answered = std::max(answered, question);
        wake.notify_all();
    }
    // True once a read begun after now finds nothing waiting; false when the reader ends first
    // or the service stops.
    bool ask_still_there(const std::atomic<bool>& service_stopping) {
        std::unique_lock lock(mutex);
        const std::uint64_t question = ++asked;
        wake.notify_all();
        while (answered < question) {
            if (read_done || service_stopping) return false;
            wake.wait_for(lock, kPollInterval);
        }
        return true;
    }

    void write_texts() {
        for (;;) {
            std::string text;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return closing || !queue.empty(); });
                if (closing) break;
                text = std::move(queue.front());
                queue.pop_front();
            }
            if (auto written = writer.write_all(text); !written) {
                // Part of the text may be out: nothing may follow it on this connection.
                base::log::error(kSocketTarget,
                                 "sending to the renderer failed, its connection is closed: {}",
                                 written.error().message);
                end();
                break;
            }
        }
        write_done = true;
    }
};

namespace {

using Connections = std::vector<std::shared_ptr<SocketService::Connection>>;

// Joins the connections that have ended. With `all`, ends every connection first and waits for
// its reader, so what it still delivers comes before anything of a later connection.
void end_connections(Connections& connections, bool all) {
    if (all) {
        for (const auto& connection : connections) {
            connection->end();
            if (connection->read_thread.joinable()) connection->read_thread.join();
        }
    }
    for (auto it = connections.begin(); it != connections.end();) {
        auto& connection = **it;
        if (connection.read_done && connection.write_done) {
            if (connection.read_thread.joinable()) connection.read_thread.join();
            if (connection.write_thread.joinable()) connection.write_thread.join();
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
    if (!listener)
        return base::make_unexpected("cannot listen on " + *path + ": " + listener.error().message);
    if (auto nonblocking = listener->set_nonblocking(true); !nonblocking)
        return base::make_unexpected("cannot listen on " + *path + ": " + nonblocking.error().message);
    stopping_ = false;
    serving_ = true;
    accept_thread_ =
        std::thread([this, listener = std::make_shared<base::LocalSocketListener>(std::move(*listener))] {
            Connections connections;
            while (!stopping_) {
                end_connections(connections, false);
                auto stream = listener->accept();
                if (!stream) {
                    if (stream.error().kind != base::SocketErrorKind::WouldBlock)
                        base::log::error(kSocketTarget, "accepting a connection failed: {}",
                                         stream.error().message);
                    std::this_thread::sleep_for(kPollInterval);
                    continue;
                }
                auto peer = stream->peer_process();
                std::string who =
                    peer ? peer->text() : "a process that cannot be told (" + peer.error().message + ")";
                std::shared_ptr<Connection> current;
                {
                    std::lock_guard lock(mutex_);
                    current = connection_;
                }
                // One renderer at a time: the app speaks to the one that is connected. Closing the
                // stream gives the other one the end of its link.
                if (current && current->ask_still_there(stopping_)) {
                    base::log::warn(kSocketTarget,
                                    "refused the renderer of {}: the renderer of {} is connected", who,
                                    current->peer);
                    continue;
                }
                if (stopping_) break;
                if (auto nonblocking = stream->set_nonblocking(true); !nonblocking) {
                    base::log::error(kSocketTarget, "a connection could not be set up: {}",
                                     nonblocking.error().message);
                    continue;
                }
                // The renderer before it is going: its messages and its Disconnected come first.
                end_connections(connections, true);
                auto connection = std::make_shared<Connection>();
                auto [reader, writer] = std::move(*stream).split();
                connection->reader = std::move(reader);
                connection->writer = std::move(writer);
                connection->peer = std::move(who);
                {
                    std::lock_guard lock(mutex_);
                    connection_ = connection;
                }
                connection->read_thread = std::thread([this, connection] { serve(connection); });
                connection->write_thread = std::thread([connection] { connection->write_texts(); });
                connections.push_back(std::move(connection));
            }
            end_connections(connections, true);
            while (!connections.empty()) {
                std::this_thread::sleep_for(kPollInterval);
                end_connections(connections, false);
            }
        });
    base::log::info(kSocketTarget, "serving {}", *path);
    return {};
}

void SocketService::serve(const std::shared_ptr<Connection>& connection) {
    emit(::records::ClientMessage::of(::records::ClientMessage::Kind::Connected));
    base::json::TextSplitter splitter;
    std::array<char, 4096> buffer{};
    std::size_t drained = 0;
    for (;;) {
        // Told to stop, it still reads what the renderer wrote before: up to the first read that
        // finds nothing waiting.
        const bool stopping = connection->stopping();
        const std::uint64_t question = connection->question();
        auto n = connection->reader.read(buffer);
        if (!n) {
            if (n.error().kind != base::SocketErrorKind::WouldBlock) {
                if (n.error().kind != base::SocketErrorKind::BrokenPipe)
                    base::log::error(kSocketTarget, "reading from the renderer failed: {}",
                                     n.error().message);
                break;
            }
            connection->still_there(question);
            // A text left open too long is dropped.
            splitter.end_of_data(base::json::TextSplitter::Clock::now());
            if (!take_texts(splitter, *connection) || stopping) break;
            connection->pause();
            continue;
        }
        dropped_.took_in(*n);
        splitter.feed(std::string_view(buffer.data(), *n));
        if (!take_texts(splitter, *connection)) break;
        if (stopping && (drained += *n) >= kDrainLimit) break;
    }
    splitter.end_of_data();
    take_texts(splitter, *connection);
    // Nothing more comes over this connection to carry the count of its last second.
    if (auto summary = dropped_.summary_at_end()) base::log::error(kSocketTarget, "{}", *summary);
    connection->close_writer();
    {
        std::lock_guard lock(mutex_);
        if (connection_ == connection) connection_.reset();
    }
    emit(::records::ClientMessage::of(::records::ClientMessage::Kind::Disconnected));
    connection->read_done = true;
}

void SocketService::log_dropped(const std::string& line) {
    if (dropped_.admit(line.size())) base::log::error(kSocketTarget, "{}", line);
}

// Push back: while what was posted waits for the app, the renderer's bytes wait in the socket.
// Told to stop, the connection waits for nothing (the app's loop may be gone) and reads no more
// once the app has no room.
bool SocketService::room_for_more(Connection& connection) {
    for (;;) {
        std::optional<Sink> sink;
        {
            std::lock_guard lock(mutex_);
            sink = sink_;
        }
        const Waiting waiting = sink ? sink->waiting() : Waiting{};
        if (waiting.messages < kWaitingItems && waiting.bytes < kWaitingBytes) return true;
        if (connection.stopping()) return false;
        // No read can answer a question meanwhile: it waits for the app too.
        connection.pause(false);
    }
}

bool SocketService::take_texts(base::json::TextSplitter& splitter, Connection& connection) {
    while (auto text = splitter.next()) {
        if (!*text) {
            const auto& error = text->error();
            log_dropped(fmt::format("skipped bytes from the renderer: {}{}", error.message,
                                    error.bytes.empty() ? std::string() : ": " + shown(error.bytes)));
            continue;
        }
        auto message = ::records::ClientMessage::from_json(**text);
        if (!message) {
            log_dropped(fmt::format("skipped a message from the renderer ({}): {}", message.error().text(),
                                    shown(**text)));
            continue;
        }
        if (!room_for_more(connection)) return false;
        emit(*message);
    }
    if (auto summary = dropped_.summary()) base::log::error(kSocketTarget, "{}", *summary);
    return true;
}

void SocketService::emit(const ::records::ClientMessage& message) {
    Bytes reply;
    try {
        reply = success_reply([&](records::wire::Writer& w) { records::codec::write(w, message); });
    } catch (const std::exception& error) {
        base::log::error(kSocketTarget, "skipped a message that cannot cross the bridge: {}", error.what());
        return;
    }
    std::lock_guard lock(mutex_);
    if (sink_) sink_->post(reply);
}

base::Result<void, std::string> SocketService::send(const ::records::ServerMessage& message) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex_);
        connection = connection_;
    }
    const std::string no_renderer = "no renderer is connected";
    if (!connection) return base::make_unexpected(no_renderer);
    std::string text = message.to_json();
    std::lock_guard lock(connection->mutex);
    if (connection->closing) return base::make_unexpected(no_renderer);
    if (connection->queue.size() >= kQueuedTexts)
        return base::make_unexpected(
            fmt::format("the renderer is not reading: {} messages are still waiting to be sent to it",
                        connection->queue.size()));
    connection->queue.push_back(std::move(text));
    connection->wake.notify_all();
    return {};
}

void SocketService::stop() {
    std::lock_guard start_lock(start_mutex_);
    stopping_ = true;
    if (accept_thread_.joinable()) accept_thread_.join();
    serving_ = false;
}

}  // namespace nuvikcore
