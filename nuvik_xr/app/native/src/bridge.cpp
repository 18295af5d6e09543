#include "nuvik_native/bridge.hpp"

#include <limits>

#include "platform.hpp"

namespace nuvik_native {

void* NativeLibWire::entry(const std::string& name) {
    if (auto it = entries_.find(name); it != entries_.end()) return it->second;
    void* symbol = platform::find_symbol(library_, name.c_str());
    if (!symbol) throw NativeCallError("Failed to look up the entry " + name + " in " + location_.describe());
    entries_.emplace(name, symbol);
    return symbol;
}

std::shared_ptr<const HandleType> NativeLibWire::handle_type(nuvikcore::OpaqueType type) {
    if (auto it = handle_types_.find(type); it != handle_types_.end()) return it->second;
    std::string name(nuvikcore::opaque_type_name(type));
    auto data = std::make_shared<HandleType>(
        HandleType{type, function<NvStrongCountFn>(NV_ENTRY_INCREMENT_PREFIX + name),
                   function<NvStrongCountFn>(NV_ENTRY_DECREMENT_PREFIX + name)});
    handle_types_.emplace(type, data);
    return data;
}

namespace {
constexpr std::int32_t kFirstCapacity = 8;
}

ArgumentBuffer::ArgumentBuffer(NativeLibWire& wire) : wire_(wire) {
    bytes_ = wire_.function<NvBufferAllocFn>(NV_ENTRY_BUFFER_ALLOC)(kFirstCapacity);
    if (!bytes_) throw NativeCallError("the library could not allocate an argument buffer");
    capacity_ = kFirstCapacity;
}

ArgumentBuffer::~ArgumentBuffer() {
    if (!bytes_) return;
    for (const auto& handle : lent_) handle.give_back();
    try {
        wire_.function<NvBufferFreeFn>(NV_ENTRY_BUFFER_FREE)(bytes_);
    } catch (...) {
        // Nothing to free it with: the library's memory stays with the library.
    }
}

void ArgumentBuffer::append(const std::uint8_t* bytes, std::size_t count) {
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    auto length = static_cast<std::size_t>(length_);
    if (count > kMax - length - 1) throw records::wire::EncodeError("the arguments are too large");
    auto needed = length + count;
    // Grows whenever a write would reach the capacity.
    if (needed >= static_cast<std::size_t>(capacity_)) {
        auto capacity = static_cast<std::size_t>(capacity_);
        while (capacity <= needed) capacity = capacity > kMax / 2 ? kMax : capacity * 2;
        auto* grown = wire_.function<NvBufferResizeFn>(NV_ENTRY_BUFFER_RESIZE)(
            bytes_, static_cast<std::int32_t>(capacity));
        if (!grown) throw NativeCallError("the library could not grow an argument buffer");
        bytes_ = grown;
        capacity_ = static_cast<std::int32_t>(capacity);
    }
    if (count > 0) std::memcpy(bytes_ + length_, bytes, count);
    length_ = static_cast<std::int32_t>(needed);
}

void ArgumentBuffer::lend(const NativeHandle& handle) {
    handle.lend();
    lent_.push_back(handle);
}

ArgumentBuffer::Released ArgumentBuffer::release() {
    Released released{bytes_, capacity_, length_};
    bytes_ = nullptr;
    lent_.clear();
    return released;
}

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) text += ' ';
        static constexpr char kDigits[] = "0123456789abcdef";
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

OpenedReply open_reply(std::span<const std::uint8_t> reply, nuvikcore::ErrorKind errors, bool in_stream) {
    if (reply.empty()) throw NativeCallError("Empty reply from the native library");
    std::uint8_t action = reply[0];
    auto payload = reply.subspan(1);
    switch (action) {
        case NV_ACTION_SUCCESS: return {false, payload};
        case NV_ACTION_ERROR: {
            if (errors == nuvikcore::ErrorKind::NativeError) {
                Reader r(payload);
                throw NativeError(r.string());
            }
            throw NativeCallError("Unexpected error reply from the native library: " + hex_bytes(reply));
        }
        case NV_ACTION_END_OF_STREAM:
            if (in_stream) return {true, {}};
            throw NativeCallError("Unexpected end-of-stream reply to a call");
        case NV_ACTION_PANIC: {
            Reader r(payload);
            throw NativePanic(r.string());
        }
        default: throw NativeCallError("Unsupported message (action=" + std::to_string(action) + ")");
    }
}

Bridge::Bridge(NativeLibWire& wire, EventLoop& loop) : wire_(wire), loop_(loop) {}

const nuvikcore::FunctionInfo& Bridge::info(std::int32_t id) {
    const auto* info = nuvikcore::find_function(id);
    if (!info) throw NativeCallError("the app sends no function " + std::to_string(id));
    return *info;
}

NativeHandle Bridge::read_handle(Reader& r, nuvikcore::OpaqueType type) {
    auto address = r.u64();
    auto external_size = r.i32();
    return NativeHandle::adopt(wire_.handle_type(type), address, external_size);
}

}  // namespace nuvik_native
