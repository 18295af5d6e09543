// The C entry points of the library.
#include <cstdlib>
#include <cstring>

#include "host.hpp"
#include "library.hpp"
#include "nuvikcore/abi.h"

namespace {

using nuvikcore::Bytes;
using nuvikcore::OpaqueType;

Bytes take_buffer(std::uint8_t* buffer, std::int32_t capacity, std::int32_t length) {
    Bytes bytes;
    if (buffer && length > 0 && length <= capacity) bytes.assign(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

void change_count(OpaqueType type, uintptr_t address, int delta) {
    // An address that is no live object of that type is the app's fault; it must not crash us.
    (void)nuvikcore::registry().change_count(static_cast<std::uint64_t>(address), type, delta);
}

}  // namespace

extern "C" {

NUVIKCORE_EXPORT int32_t nuvikcore_content_hash(void) {
    return nuvikcore::kContentHash;
}

NUVIKCORE_EXPORT int32_t nuvikcore_init_host(const NvHostApi* host) {
    return nuvikcore::library().init_host(host) ? 1 : 0;
}

NUVIKCORE_EXPORT void nuvikcore_shutdown(void) {
    nuvikcore::library().shutdown();
}

NUVIKCORE_EXPORT uint32_t nuvikcore_capabilities(void) {
    return nuvikcore::library().capabilities();
}

NUVIKCORE_EXPORT void nuvikcore_dispatch_async(int32_t function_id, int64_t port, uint8_t* buffer,
                                               int32_t capacity, int32_t length) {
    nuvikcore::library().dispatch_async(function_id, port, take_buffer(buffer, capacity, length));
}

NUVIKCORE_EXPORT NvSyncReply nuvikcore_dispatch_sync(int32_t function_id, uint8_t* buffer, int32_t capacity,
                                                     int32_t length) {
    Bytes reply = nuvikcore::library().dispatch_sync(function_id, take_buffer(buffer, capacity, length));
    NvSyncReply out{};
    out.bytes = static_cast<std::uint8_t*>(std::malloc(reply.empty() ? 1 : reply.size()));
    if (out.bytes) {
        std::memcpy(out.bytes, reply.data(), reply.size());
        out.length = static_cast<int32_t>(reply.size());
    }
    return out;
}

NUVIKCORE_EXPORT void nuvikcore_free_sync_reply(NvSyncReply reply) {
    std::free(reply.bytes);
}

NUVIKCORE_EXPORT uint8_t* nuvikcore_buffer_alloc(int32_t capacity) {
    return static_cast<uint8_t*>(std::malloc(capacity > 0 ? static_cast<std::size_t>(capacity) : 1));
}

NUVIKCORE_EXPORT uint8_t* nuvikcore_buffer_resize(uint8_t* buffer, int32_t new_capacity) {
    return static_cast<uint8_t*>(
        std::realloc(buffer, new_capacity > 0 ? static_cast<std::size_t>(new_capacity) : 1));
}

NUVIKCORE_EXPORT void nuvikcore_buffer_free(uint8_t* buffer) {
    std::free(buffer);
}

#define NV_STRONG_COUNT_ENTRIES(Type)                                                      \
    NUVIKCORE_EXPORT void nuvikcore_arc_increment_strong_count_##Type(uintptr_t address) { \
        change_count(OpaqueType::Type, address, +1);                                       \
    }                                                                                      \
    NUVIKCORE_EXPORT void nuvikcore_arc_decrement_strong_count_##Type(uintptr_t address) { \
        change_count(OpaqueType::Type, address, -1);                                       \
    }
#define NV_OPAQUE_TYPE(Type) NV_STRONG_COUNT_ENTRIES(Type)
#include "nuvikcore/opaque_types.def"
#undef NV_OPAQUE_TYPE
#undef NV_STRONG_COUNT_ENTRIES

// For the library's own tests: how many objects are alive.
NUVIKCORE_EXPORT int32_t nuvikcore_live_objects(void) {
    return static_cast<int32_t>(nuvikcore::registry().size());
}

}  // extern "C"
