// The scriptable stand-in for the companion library: the real entries over a table of scripted
// replies, one worker thread that answers calls in the order they came, and a record of calls
// and strong counts for the tests to read.
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nuvikcore/abi.h"
#include "nuvikcore/fake_control.h"
#include "nuvikcore/functions.hpp"
#include "nuvikcore/replies.hpp"

namespace {

using nuvikcore::OpaqueType;
using Bytes = std::vector<std::uint8_t>;
namespace fn = nuvikcore::fn;

constexpr std::int32_t kExternalSize = 64;

struct Object {
    OpaqueType type;
    std::int64_t count;
};

struct Call {
    std::int32_t id;
    Bytes args;
};

class Fake {
  public:
    ~Fake() { stop_worker(); }

    // --- host and lifecycle

    std::int32_t init_host(const NvHostApi* api) {
        if (!api || api->size < sizeof(NvHostApi) || api->version != NV_HOST_API_VERSION ||
            !api->post_message)
            return 0;
        {
            std::lock_guard lock(mutex_);
            host_ = *api;
        }
        run_env_script();
        return 1;
    }

    // The script file of NUVIKCORE_FAKE_SCRIPT runs once, before the first answer that it may
    // change: the content hash is asked for before the host hands itself over.
    void run_env_script() {
        {
            std::lock_guard lock(mutex_);
            if (env_script_done_) return;
            env_script_done_ = true;
        }
        if (const char* path = std::getenv("NUVIKCORE_FAKE_SCRIPT"); path && *path) {
            std::ifstream file(path);
            std::stringstream text;
            text << file.rdbuf();
            script(text.str());
        }
    }

    void shutdown() {
        stop_worker();
        std::lock_guard lock(mutex_);
        host_.reset();
    }

    std::int32_t content_hash() {
        run_env_script();
        std::lock_guard lock(mutex_);
        return content_hash_;
    }
    std::uint32_t capabilities() {
        run_env_script();
        std::lock_guard lock(mutex_);
        return capabilities_;
    }

    // --- dispatch

    void dispatch_async(std::int32_t id, std::int64_t port, Bytes args) {
        enqueue([this, id, port, args = std::move(args)] {
            Bytes reply = handle_call(id, args, port);
            {
                std::lock_guard lock(mutex_);
                if (held_ids_.contains(id)) {
                    held_replies_[id].emplace_back(port, std::move(reply));
                    return;
                }
            }
            post(port, reply);
        });
    }

    Bytes dispatch_sync(std::int32_t id, const Bytes& args) { return handle_call(id, args, 0); }

    // --- buffers

    std::uint8_t* buffer_alloc(std::int32_t capacity) {
        auto* p =
            static_cast<std::uint8_t*>(std::malloc(capacity > 0 ? static_cast<std::size_t>(capacity) : 1));
        std::lock_guard lock(mutex_);
        if (p) buffers_.insert(p);
        return p;
    }
    std::uint8_t* buffer_resize(std::uint8_t* old, std::int32_t capacity) {
        std::lock_guard lock(mutex_);
        if (!buffers_.erase(old)) {
            ++faults_;
            return nullptr;
        }
        auto* p = static_cast<std::uint8_t*>(
            std::realloc(old, capacity > 0 ? static_cast<std::size_t>(capacity) : 1));
        buffers_.insert(p ? p : old);
        return p;
    }
    // Takes the bytes out of a buffer handed over and frees it.
    Bytes take_buffer(std::uint8_t* buffer, std::int32_t capacity, std::int32_t length) {
        Bytes bytes;
        if (buffer && length > 0 && length <= capacity) bytes.assign(buffer, buffer + length);
        buffer_free(buffer);
        return bytes;
    }
    void buffer_free(std::uint8_t* buffer) {
        if (!buffer) return;
        std::lock_guard lock(mutex_);
        if (!buffers_.erase(buffer)) {
            ++faults_;
            return;
        }
        std::free(buffer);
    }

    // --- strong counts

    void change_count(OpaqueType type, std::uintptr_t address, int delta) {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(address);
        if (it == objects_.end() || it->second.type != type) {
            ++faults_;
            return;
        }
        it->second.count += delta;
        if (it->second.count <= 0) {
            if (it->second.count < 0) ++faults_;
            objects_.erase(it);
        }
    }

    // --- control

    std::int32_t script(const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        std::int32_t number = 0;
        while (std::getline(lines, line)) {
            ++number;
            if (!run_line(line)) return number;
        }
        return 0;
    }

    void wait_idle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return tasks_.empty() && !busy_; });
    }

    void reset() {
        wait_idle();
        std::lock_guard lock(mutex_);
        replies_.clear();
        pending_items_.clear();
        stream_ports_.clear();
        held_ids_.clear();
        held_replies_.clear();
        calls_.clear();
        objects_.clear();
        faults_ = 0;
        content_hash_ = nuvikcore::kContentHash;
        capabilities_ = 0;
        env_script_done_ = false;
    }

    std::int32_t call_count() {
        std::lock_guard lock(mutex_);
        return static_cast<std::int32_t>(calls_.size());
    }
    std::optional<Call> call(std::int32_t index) {
        std::lock_guard lock(mutex_);
        if (index < 0 || static_cast<std::size_t>(index) >= calls_.size()) return std::nullopt;
        return calls_[static_cast<std::size_t>(index)];
    }
    std::int64_t strong_count(std::uint64_t address) {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(address);
        return it == objects_.end() ? 0 : it->second.count;
    }
    std::int32_t live_objects(std::string_view name) {
        auto type = nuvikcore::opaque_type_from_name(name);
        std::lock_guard lock(mutex_);
        std::int32_t n = 0;
        for (const auto& [address, object] : objects_)
            if (type && object.type == *type) ++n;
        return n;
    }
    std::int64_t stream_port(std::int32_t id) {
        std::lock_guard lock(mutex_);
        auto it = stream_ports_.find(id);
        return it == stream_ports_.end() ? 0 : it->second;
    }
    std::int32_t faults() {
        std::lock_guard lock(mutex_);
        return faults_;
    }
    std::int32_t open_buffers() {
        std::lock_guard lock(mutex_);
        return static_cast<std::int32_t>(buffers_.size());
    }

  private:
    // Called on the worker (or the caller's thread for synchronous calls).
    Bytes handle_call(std::int32_t id, const Bytes& args, std::int64_t reply_port) {
        const nuvikcore::FunctionInfo* info = nuvikcore::find_function(id);
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({id, args});
        }
        if (!info) return nuvikcore::panic_reply("unknown function id " + std::to_string(id));
        if ((info->kind == nuvikcore::CallKind::Sync) != (reply_port == 0))
            return nuvikcore::panic_reply("function " + std::to_string(id) +
                                          " called with the wrong kind of call");

        records::wire::Reader reader(args);
        std::optional<std::uintptr_t> receiver;
        std::optional<Bytes> reply;
        try {
            if (info->receiver != OpaqueType::None) {
                receiver = static_cast<std::uintptr_t>(reader.u64());
                std::lock_guard lock(mutex_);
                auto it = objects_.find(*receiver);
                if (it == objects_.end() || it->second.type != info->receiver) {
                    ++faults_;
                    receiver.reset();
                    reply = nuvikcore::panic_reply("not a live " +
                                                   std::string(nuvikcore::opaque_type_name(info->receiver)));
                }
            }
            if (!reply && info->kind == nuvikcore::CallKind::Stream) {
                std::string sink = reader.string();
                std::int64_t port = std::stoll(sink);
                std::deque<Bytes> items;
                {
                    std::lock_guard lock(mutex_);
                    stream_ports_[id] = port;
                    items.swap(pending_items_[id]);
                }
                for (const Bytes& item : items) post(port, item);
            }
            if (!reply) reply = scripted(id);
            if (!reply) reply = default_reply(*info, reader);
        } catch (const std::exception& error) {
            reply = nuvikcore::panic_reply(std::string("bad arguments: ") + error.what());
        }
        // The count the app gave with the receiver belongs to this call.
        if (receiver) change_count(info->receiver, *receiver, -1);
        return *reply;
    }

    std::optional<Bytes> scripted(std::int32_t id) {
        std::lock_guard lock(mutex_);
        auto it = replies_.find(id);
        if (it == replies_.end() || it->second.empty()) return std::nullopt;
        Bytes reply = std::move(it->second.front());
        it->second.pop_front();
        return reply;
    }

    std::uint64_t new_object(OpaqueType type) {
        std::lock_guard lock(mutex_);
        next_address_ += 0x40;
        objects_[next_address_] = {type, 1};
        return next_address_;
    }

    Bytes default_reply(const nuvikcore::FunctionInfo& info, records::wire::Reader& args) {
        if (info.creates != OpaqueType::None && info.id != fn::ArSpaceDisplaySetupManager_getAllSetups) {
            std::uint64_t address = new_object(info.creates);
            return nuvikcore::success_reply([&](records::wire::Writer& w) {
                w.u64(address);
                w.i32(kExternalSize);
            });
        }
        switch (info.id) {
            case fn::ArSpaceDisplaySetupManager_getAllSetups:
            case fn::ArSpaceDisplaySetupManager_getRenderingWindows:
            case fn::GlassesService_getConnectedDevices:
            case fn::VirtualDisplay_getVirtualDisplayIds:
            case fn::CommonMonitorHandler_getRenderingWindows:
                return nuvikcore::success_reply([](records::wire::Writer& w) { w.i32(0); });
            case fn::VidraService_showTargetPicker:
            case fn::VirtualDisplay_addVirtualDisplay:
            case fn::CliArgs_stringify:
            case fn::getLogPath:
                return nuvikcore::success_reply([](records::wire::Writer& w) { w.boolean(false); });
            case fn::VirtualDisplay_checkDriverInstalled:
            case fn::hasAccessibilityPermission:
            case fn::requestAccessibilityPermission:
                return nuvikcore::success_reply([](records::wire::Writer& w) { w.boolean(true); });
            case fn::ArDevice_virtualDevice:
                return device_reply("virtual", "Virtual Device", "NuvikXR", 0, std::nullopt);
            case fn::ArDevice_remoteDevice: {
                std::string address = args.string();
                std::string name = args.string();
                return device_reply("remote:" + address, name, "Remote", 7, address);
            }
            case fn::ImmersiveAsset_fromJson:
            case fn::ImmersiveAsset_toJson:
                return nuvikcore::error_reply("no reply scripted for function " + std::to_string(info.id));
            default: return nuvikcore::unit_reply();
        }
    }

    static Bytes device_reply(const std::string& id, const std::string& name, const std::string& brand,
                              std::int32_t tag, const std::optional<std::string>& address) {
        return nuvikcore::success_reply([&](records::wire::Writer& w) {
            w.string(id);
            w.string(name);
            w.string(brand);
            w.u16(0);
            w.u16(0);
            w.index(tag);
            if (address) w.string(*address);
        });
    }

    bool run_line(const std::string& raw) {
        std::string line = raw.substr(0, raw.find('#'));
        std::istringstream words(line);
        std::string command;
        if (!(words >> command)) return true;
        if (command == "hash") {
            long long value;
            if (!(words >> value) || value < INT32_MIN || value > INT32_MAX) return false;
            std::lock_guard lock(mutex_);
            content_hash_ = static_cast<std::int32_t>(value);
            return true;
        }
        if (command == "capabilities") {
            long long value;
            if (!(words >> value) || value < 0 || value > UINT32_MAX) return false;
            std::lock_guard lock(mutex_);
            capabilities_ = static_cast<std::uint32_t>(value);
            return true;
        }
        std::int32_t id;
        if (!(words >> id)) return false;
        if (command == "hold") {
            std::lock_guard lock(mutex_);
            held_ids_.insert(id);
            return true;
        }
        if (command == "release") {
            enqueue([this, id] {
                std::deque<std::pair<std::int64_t, Bytes>> replies;
                {
                    std::lock_guard lock(mutex_);
                    held_ids_.erase(id);
                    replies.swap(held_replies_[id]);
                }
                for (const auto& [port, reply] : replies) post(port, reply);
            });
            return true;
        }
        std::string rest;
        std::getline(words, rest);
        if (command == "end") rest = "02";
        auto bytes = parse_bytes(rest);
        if (!bytes || bytes->empty()) return false;
        if (command == "reply") {
            std::lock_guard lock(mutex_);
            replies_[id].push_back(std::move(*bytes));
            return true;
        }
        if (command == "item" || command == "end") {
            enqueue([this, id, item = std::move(*bytes)] {
                std::int64_t port;
                {
                    std::lock_guard lock(mutex_);
                    auto it = stream_ports_.find(id);
                    if (it == stream_ports_.end()) {
                        pending_items_[id].push_back(item);
                        return;
                    }
                    port = it->second;
                }
                post(port, item);
            });
            return true;
        }
        return false;
    }

    std::optional<Bytes> parse_bytes(const std::string& text) {
        Bytes bytes;
        std::size_t i = 0;
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        while (i < text.size()) {
            char c = text[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '<') {
                auto close = text.find('>', i);
                if (close == std::string::npos) return std::nullopt;
                auto type =
                    nuvikcore::opaque_type_from_name(std::string_view(text).substr(i + 1, close - i - 1));
                if (!type) return std::nullopt;
                std::uint64_t address = new_object(*type);
                records::wire::VectorSink sink;
                records::wire::Writer w(sink);
                w.u64(address);
                w.i32(kExternalSize);
                bytes.insert(bytes.end(), sink.bytes().begin(), sink.bytes().end());
                i = close + 1;
            } else {
                if (i + 1 >= text.size() || hex(c) < 0 || hex(text[i + 1]) < 0) return std::nullopt;
                bytes.push_back(static_cast<std::uint8_t>(hex(c) * 16 + hex(text[i + 1])));
                i += 2;
            }
        }
        return bytes;
    }

    void post(std::int64_t port, const Bytes& bytes) {
        std::optional<NvHostApi> host;
        {
            std::lock_guard lock(mutex_);
            host = host_;
        }
        if (host)
            host->post_message(host->context, port, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }

    void enqueue(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (!worker_.joinable()) {
            stopping_ = false;
            worker_ = std::thread([this] { work(); });
        }
        wake_.notify_one();
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;  // stopping, and everything handed in is done
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            busy_ = true;
            lock.unlock();
            task();
            lock.lock();
            busy_ = false;
            if (tasks_.empty()) idle_.notify_all();
        }
    }

    void stop_worker() {
        std::thread worker;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            wake_.notify_all();
            worker = std::move(worker_);
        }
        if (worker.joinable()) worker.join();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    std::thread worker_;
    bool stopping_ = false;
    bool busy_ = false;

    std::optional<NvHostApi> host_;
    std::int32_t content_hash_ = nuvikcore::kContentHash;
    std::uint32_t capabilities_ = 0;
    bool env_script_done_ = false;
    std::map<std::uint64_t, Object> objects_;
    std::uint64_t next_address_ = 0x10000;
    std::set<std::uint8_t*> buffers_;
    std::map<std::int32_t, std::deque<Bytes>> replies_;
    std::map<std::int32_t, std::deque<Bytes>> pending_items_;
    std::map<std::int32_t, std::int64_t> stream_ports_;
    std::set<std::int32_t> held_ids_;
    std::map<std::int32_t, std::deque<std::pair<std::int64_t, Bytes>>> held_replies_;
    std::vector<Call> calls_;
    std::int32_t faults_ = 0;
};

Fake& fake() {
    static Fake instance;
    return instance;
}

}  // namespace

extern "C" {

NUVIKCORE_EXPORT int32_t nuvikcore_content_hash(void) {
    return fake().content_hash();
}
NUVIKCORE_EXPORT uint32_t nuvikcore_capabilities(void) {
    return fake().capabilities();
}

NUVIKCORE_EXPORT void nuvikcore_dispatch_async(int32_t function_id, int64_t port, uint8_t* buffer,
                                               int32_t capacity, int32_t length) {
    fake().dispatch_async(function_id, port, fake().take_buffer(buffer, capacity, length));
}

NUVIKCORE_EXPORT NvSyncReply nuvikcore_dispatch_sync(int32_t function_id, uint8_t* buffer, int32_t capacity,
                                                     int32_t length) {
    Bytes reply = fake().dispatch_sync(function_id, fake().take_buffer(buffer, capacity, length));
    NvSyncReply out{};
    out.bytes = fake().buffer_alloc(static_cast<int32_t>(reply.size()));  // counted until given back
    if (out.bytes) {
        std::memcpy(out.bytes, reply.data(), reply.size());
        out.length = static_cast<int32_t>(reply.size());
    }
    return out;
}

NUVIKCORE_EXPORT void nuvikcore_free_sync_reply(NvSyncReply reply) {
    fake().buffer_free(reply.bytes);
}
NUVIKCORE_EXPORT uint8_t* nuvikcore_buffer_alloc(int32_t capacity) {
    return fake().buffer_alloc(capacity);
}
NUVIKCORE_EXPORT uint8_t* nuvikcore_buffer_resize(uint8_t* buffer, int32_t new_capacity) {
    return fake().buffer_resize(buffer, new_capacity);
}
NUVIKCORE_EXPORT void nuvikcore_buffer_free(uint8_t* buffer) {
    fake().buffer_free(buffer);
}
NUVIKCORE_EXPORT int32_t nuvikcore_init_host(const NvHostApi* host) {
    return fake().init_host(host);
}
NUVIKCORE_EXPORT void nuvikcore_shutdown(void) {
    fake().shutdown();
}

#define NV_STRONG_COUNT_ENTRIES(Type)                                                      \
    NUVIKCORE_EXPORT void nuvikcore_arc_increment_strong_count_##Type(uintptr_t address) { \
        fake().change_count(OpaqueType::Type, address, +1);                                \
    }                                                                                      \
    NUVIKCORE_EXPORT void nuvikcore_arc_decrement_strong_count_##Type(uintptr_t address) { \
        fake().change_count(OpaqueType::Type, address, -1);                                \
    }
#define NV_OPAQUE_TYPE(Type) NV_STRONG_COUNT_ENTRIES(Type)
#include "nuvikcore/opaque_types.def"
#undef NV_OPAQUE_TYPE
#undef NV_STRONG_COUNT_ENTRIES

NUVIKCORE_EXPORT int32_t nuvikcore_fake_script(const char* text) {
    return fake().script(text ? text : "");
}
NUVIKCORE_EXPORT void nuvikcore_fake_wait_idle(void) {
    fake().wait_idle();
}
NUVIKCORE_EXPORT void nuvikcore_fake_reset(void) {
    fake().reset();
}
NUVIKCORE_EXPORT int32_t nuvikcore_fake_call_count(void) {
    return fake().call_count();
}
NUVIKCORE_EXPORT int32_t nuvikcore_fake_call_id(int32_t index) {
    auto call = fake().call(index);
    return call ? call->id : -1;
}
NUVIKCORE_EXPORT int32_t nuvikcore_fake_call_args(int32_t index, uint8_t* out, int32_t capacity) {
    auto call = fake().call(index);
    if (!call) return -1;
    auto n = std::min(call->args.size(), static_cast<std::size_t>(capacity > 0 ? capacity : 0));
    if (n > 0 && out) std::memcpy(out, call->args.data(), n);
    return static_cast<int32_t>(call->args.size());
}
NUVIKCORE_EXPORT int64_t nuvikcore_fake_strong_count(uint64_t address) {
    return fake().strong_count(address);
}
NUVIKCORE_EXPORT int32_t nuvikcore_fake_live_objects(const char* type_name) {
    return fake().live_objects(type_name ? type_name : "");
}
NUVIKCORE_EXPORT int64_t nuvikcore_fake_stream_port(int32_t function_id) {
    return fake().stream_port(function_id);
}
NUVIKCORE_EXPORT int32_t nuvikcore_fake_faults(void) {
    return fake().faults();
}
NUVIKCORE_EXPORT int32_t nuvikcore_fake_open_buffers(void) {
    return fake().open_buffers();
}

}  // extern "C"
