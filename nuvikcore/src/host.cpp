#include "host.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace nuvikcore {

bool Host::install(const NvHostApi* api) {
    // A host of the first size ends after `context`.
    constexpr std::size_t kFirstSize = offsetof(NvHostApi, waiting);
    if (!api || api->size < kFirstSize || api->version != NV_HOST_API_VERSION || !api->post_message)
        return false;
    NvHostApi copy{};
    std::memcpy(&copy, api, std::min<std::size_t>(api->size, sizeof copy));
    copy.size = sizeof copy;
    std::lock_guard lock(mutex_);
    api_ = copy;
    return true;
}

void Host::clear() {
    std::lock_guard lock(mutex_);
    api_.reset();
}

bool Host::post(std::int64_t port, std::span<const std::uint8_t> bytes) {
    std::optional<NvHostApi> api;
    {
        std::lock_guard lock(mutex_);
        api = api_;
    }
    if (!api) return false;
    return api->post_message(api->context, port, bytes.data(), static_cast<std::int32_t>(bytes.size())) != 0;
}

Waiting Host::waiting(std::int64_t port) {
    std::optional<NvHostApi> api;
    {
        std::lock_guard lock(mutex_);
        api = api_;
    }
    Waiting waiting;
    if (api && api->waiting) api->waiting(api->context, port, &waiting.messages, &waiting.bytes);
    return waiting;
}

Host& host() {
    // Never destroyed: threads of the library may still run while the process exits.
    static auto* instance = new Host;
    return *instance;
}

bool Sink::post(const Bytes& reply) {
    if (closed_) return false;
    if (!host().post(port_, reply)) closed_ = true;
    return !closed_;
}

Waiting Sink::waiting() const {
    return closed_ ? Waiting{} : host().waiting(port_);
}

std::uint64_t Registry::add(std::shared_ptr<Object> object) {
    auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object.get()));
    std::lock_guard lock(mutex_);
    entries_[address] = Entry{std::move(object), 1};
    return address;
}

std::shared_ptr<Object> Registry::find(std::uint64_t address, OpaqueType type) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(address);
    if (it == entries_.end() || it->second.object->type() != type) return nullptr;
    return it->second.object;
}

bool Registry::change_count(std::uint64_t address, OpaqueType type, int delta) {
    std::shared_ptr<Object> released;  // destroyed outside the lock: it may join threads
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(address);
        if (it == entries_.end() || it->second.object->type() != type) return false;
        it->second.count += delta;
        if (it->second.count <= 0) {
            released = std::move(it->second.object);
            entries_.erase(it);
        }
    }
    return true;
}

std::vector<std::shared_ptr<Object>> Registry::all() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Object>> objects;
    for (const auto& [address, entry] : entries_) objects.push_back(entry.object);
    return objects;
}

std::size_t Registry::size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

Registry& registry() {
    // Never destroyed: threads of the library may still run while the process exits.
    static auto* instance = new Registry;
    return *instance;
}

}  // namespace nuvikcore
