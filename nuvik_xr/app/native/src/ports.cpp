#include "nuvik_native/ports.hpp"

namespace nuvik_native {

// Never destroyed: the library's threads may post until the process is gone, after the app's
// static objects have been destroyed at exit.
PortRegistry& PortRegistry::instance() {
    static auto* registry = new PortRegistry;
    return *registry;
}

std::int64_t PortRegistry::open(EventLoop& loop, Handler handler, bool one_shot) {
    std::lock_guard lock(mutex_);
    auto port = next_port_++;
    ports_.emplace(port, Entry{&loop, std::make_shared<Handler>(std::move(handler)), one_shot, {}});
    return port;
}

// What a closed port held is destroyed after the lock is let go: releasing it may release
// handles or close further ports.
void PortRegistry::close(std::int64_t port) {
    std::shared_ptr<Handler> gone;
    {
        std::lock_guard lock(mutex_);
        if (auto it = ports_.find(port); it != ports_.end()) {
            gone = std::move(it->second.handler);
            ports_.erase(it);
        }
    }
}

std::shared_ptr<PortRegistry::Handler> PortRegistry::handler_of(std::int64_t port) const {
    std::lock_guard lock(mutex_);
    auto it = ports_.find(port);
    return it == ports_.end() ? nullptr : it->second.handler;
}

bool PortRegistry::post(std::int64_t port, const std::uint8_t* bytes, std::int32_t length) {
    std::vector<std::uint8_t> message;
    if (bytes && length > 0) message.assign(bytes, bytes + length);
    std::lock_guard lock(mutex_);
    auto it = ports_.find(port);
    if (it == ports_.end()) return false;
    EventLoop* loop = it->second.loop;
    if (it->second.one_shot) {
        // Moved, not copied: what the reply completes must be released on the loop, never here.
        auto handler = std::move(it->second.handler);
        ports_.erase(it);
        loop->post([handler = std::move(handler), message = std::move(message)]() mutable {
            (*handler)(std::move(message));
        });
    } else {
        ++it->second.waiting.messages;
        it->second.waiting.bytes += message.size();
        // Looked up again on delivery: a stream cancelled meanwhile gets nothing more.
        loop->post([this, port, message = std::move(message)]() mutable {
            delivered(port, message.size());
            if (auto handler = handler_of(port)) (*handler)(std::move(message));
        });
    }
    return true;
}

void PortRegistry::delivered(std::int64_t port, std::size_t size) {
    std::lock_guard lock(mutex_);
    if (auto it = ports_.find(port); it != ports_.end()) {
        --it->second.waiting.messages;
        it->second.waiting.bytes -= size;
    }
}

PortRegistry::Waiting PortRegistry::waiting(std::int64_t port) const {
    std::lock_guard lock(mutex_);
    auto it = ports_.find(port);
    return it == ports_.end() ? Waiting{} : it->second.waiting;
}

void PortRegistry::forget(const EventLoop* loop) {
    std::vector<std::shared_ptr<Handler>> gone;
    {
        std::lock_guard lock(mutex_);
        for (auto it = ports_.begin(); it != ports_.end();) {
            if (it->second.loop == loop) {
                gone.push_back(std::move(it->second.handler));
                it = ports_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

std::size_t PortRegistry::open_ports() const {
    std::lock_guard lock(mutex_);
    return ports_.size();
}

std::int32_t PortRegistry::post_message(void* context, std::int64_t port, const std::uint8_t* bytes,
                                        std::int32_t length) {
    return static_cast<PortRegistry*>(context)->post(port, bytes, length) ? 1 : 0;
}

void PortRegistry::waiting_messages(void* context, std::int64_t port, std::uint32_t* messages,
                                    std::uint64_t* bytes) {
    const Waiting waiting = static_cast<const PortRegistry*>(context)->waiting(port);
    if (messages) *messages = waiting.messages;
    if (bytes) *bytes = waiting.bytes;
}

}  // namespace nuvik_native
