#pragma once
// Reply channels: numbered ports under which the library posts messages, from any thread, that
// are delivered on the event loop that opened the port, in posting order. One registry serves
// the process, so the routine handed to the library never outlives what it points at. It counts
// what waits on each stream's port for its loop, so that the library can hold back (a loop's
// queue has no bound of its own).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "nuvik_native/event_loop.hpp"

namespace nuvik_native {

class PortRegistry {
  public:
    using Handler = std::function<void(std::vector<std::uint8_t>)>;

    static PortRegistry& instance();

    // A one-shot port closes with its first message.
    std::int64_t open(EventLoop& loop, Handler handler, bool one_shot);
    void close(std::int64_t port);
    // Any thread. False when the port is closed or was never opened.
    bool post(std::int64_t port, const std::uint8_t* bytes, std::int32_t length);
    // Closes every port of a loop that is going away.
    void forget(const EventLoop* loop);
    std::size_t open_ports() const;
    // The messages posted to a stream's port and not yet handed to its handler, and their bytes;
    // 0 for a port that is closed or unknown.
    struct Waiting {
        std::uint32_t messages = 0;
        std::uint64_t bytes = 0;
    };
    Waiting waiting(std::int64_t port) const;

    // The posting routine in the form the library takes it; `context` is the registry.
    static std::int32_t post_message(void* context, std::int64_t port, const std::uint8_t* bytes,
                                     std::int32_t length);
    // The count of what waits, in the form the library takes it.
    static void waiting_messages(void* context, std::int64_t port, std::uint32_t* messages,
                                 std::uint64_t* bytes);

  private:
    struct Entry {
        EventLoop* loop;
        std::shared_ptr<Handler> handler;
        bool one_shot;
        Waiting waiting;
    };
    void delivered(std::int64_t port, std::size_t size);
    std::shared_ptr<Handler> handler_of(std::int64_t port) const;

    mutable std::mutex mutex_;
    std::map<std::int64_t, Entry> ports_;
    std::int64_t next_port_ = 1;
};

}  // namespace nuvik_native
