/* The C entry points of the companion library, as the app binds them by name.
 *
 * What a library must do behind them:
 * - nuvikcore_content_hash returns nuvikcore::kContentHash of the table it was built with.
 * - nuvikcore_init_host is called once, before any numbered call; keep the NvHostApi and post
 *   every reply and stream item through it. Return 1 to accept it.
 * - nuvikcore_buffer_alloc/resize/free: the app writes arguments into buffers of the library's
 *   own allocator. The dispatchers take the buffer over (capacity and bytes written given) and
 *   free it; the app frees it itself only for a call it never made.
 * - nuvikcore_dispatch_async returns at once and later posts exactly one reply to `port`.
 *   Stream functions get their sink as a String argument (the decimal text of another port):
 *   the call is answered with a unit reply at once and the items go to the sink, each a reply
 *   of its own (0 and the item, 1 and a message to end with an error, 2 to end). A post that
 *   returns 0 means the app closed that port: stop posting to it. Items that come from a peer
 *   (the renderer's messages) wait there while too many wait on the port (NvHostApi.waiting):
 *   the host drops nothing, so the library must not outrun it.
 * - nuvikcore_dispatch_sync answers on the calling thread with a reply in library memory,
 *   given back through nuvikcore_free_sync_reply.
 * - A receiver handle argument (address, 8 bytes) comes with one strong count taken for the
 *   call: drop it when the call is done. A handle in a reply (address, then an i32 external
 *   size) hands one strong count to the app, which gives it back through the decrement entry.
 * - nuvikcore_shutdown: the app's loop is ending; stop posting and end the library's threads.
 * - nuvikcore_capabilities (optional): what the library can do beyond answering every numbered
 *   call, as NV_CAPABILITY_* bits; a library without the entry can do none of it.
 * Every reply starts with its action byte (NV_ACTION_*); errors and panics carry one String. */
#ifndef NUVIKCORE_ABI_H
#define NUVIKCORE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define NUVIKCORE_EXPORT __declspec(dllexport)
#else
#define NUVIKCORE_EXPORT __attribute__((visibility("default")))
#endif

/* Delivers one message to the host's reply channel `port`. Called from any thread of the
 * library; the host copies the bytes before it returns and delivers messages of one port in
 * the order they were posted. Returns 0 when the port is closed or unknown. */
typedef int32_t (*NvPostMessageFn)(void* context, int64_t port, const uint8_t* bytes, int32_t length);

/* What still waits on `port` for the host: the messages posted to it that it has not yet
 * delivered, and their bytes; both 0 for a port that is closed or unknown. Called from any
 * thread of the library. */
typedef void (*NvWaitingFn)(void* context, int64_t port, uint32_t* messages, uint64_t* bytes);

/* What the host hands the library before the first numbered call. */
typedef struct NvHostApi {
    uint32_t size;    /* sizeof(NvHostApi), for later growth */
    uint32_t version; /* NV_HOST_API_VERSION */
    NvPostMessageFn post_message;
    void* context;
    /* May be null, and is missing from a host of the first size (up to `context`): the host
     * then takes every post as delivered at once. */
    NvWaitingFn waiting;
} NvHostApi;

#define NV_HOST_API_VERSION 1u

/* A reply of the synchronous dispatcher: 16 bytes, address then length, given back with
 * nuvikcore_free_sync_reply. */
typedef struct NvSyncReply {
    uint8_t* bytes;
    int32_t length;
    int32_t padding;
} NvSyncReply;

/* Fixed entries. */
typedef int32_t (*NvContentHashFn)(void);
typedef void (*NvDispatchAsyncFn)(int32_t function_id, int64_t port, uint8_t* buffer, int32_t capacity,
                                  int32_t length);
typedef NvSyncReply (*NvDispatchSyncFn)(int32_t function_id, uint8_t* buffer, int32_t capacity,
                                        int32_t length);
typedef void (*NvFreeSyncReplyFn)(NvSyncReply reply);
typedef uint8_t* (*NvBufferAllocFn)(int32_t capacity);
typedef uint8_t* (*NvBufferResizeFn)(uint8_t* buffer, int32_t new_capacity);
typedef void (*NvBufferFreeFn)(uint8_t* buffer);
typedef int32_t (*NvInitHostFn)(const NvHostApi* host);
typedef void (*NvShutdownFn)(void);
typedef uint32_t (*NvCapabilitiesFn)(void);
/* Reference-count entries: nuvikcore_arc_{increment,decrement}_strong_count_<Type>. */
typedef void (*NvStrongCountFn)(uintptr_t address);

#define NV_ENTRY_CONTENT_HASH "nuvikcore_content_hash"
#define NV_ENTRY_DISPATCH_ASYNC "nuvikcore_dispatch_async"
#define NV_ENTRY_DISPATCH_SYNC "nuvikcore_dispatch_sync"
#define NV_ENTRY_FREE_SYNC_REPLY "nuvikcore_free_sync_reply"
#define NV_ENTRY_BUFFER_ALLOC "nuvikcore_buffer_alloc"
#define NV_ENTRY_BUFFER_RESIZE "nuvikcore_buffer_resize"
#define NV_ENTRY_BUFFER_FREE "nuvikcore_buffer_free"
#define NV_ENTRY_INIT_HOST "nuvikcore_init_host"
#define NV_ENTRY_SHUTDOWN "nuvikcore_shutdown"
#define NV_ENTRY_CAPABILITIES "nuvikcore_capabilities"
#define NV_ENTRY_INCREMENT_PREFIX "nuvikcore_arc_increment_strong_count_"
#define NV_ENTRY_DECREMENT_PREFIX "nuvikcore_arc_decrement_strong_count_"

/* Capabilities: the picker lets the user pick windows that the renderer can capture. */
#define NV_CAPABILITY_PICKED_TARGETS 0x1u

/* Reply actions: the first byte of every reply. */
#define NV_ACTION_SUCCESS 0
#define NV_ACTION_ERROR 1
#define NV_ACTION_END_OF_STREAM 2
#define NV_ACTION_PANIC 3

#ifdef __cplusplus
}
#endif

#endif
