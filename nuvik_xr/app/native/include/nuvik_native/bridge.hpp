#pragma once
// The call machinery under the typed functions: the library's entries, argument buffers in the
// library's memory, the asynchronous, synchronous and stream call frames and reply decoding.
#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "nuvik_native/async.hpp"
#include "nuvik_native/errors.hpp"
#include "nuvik_native/event_loop.hpp"
#include "nuvik_native/handle.hpp"
#include "nuvik_native/loader.hpp"
#include "nuvik_native/ports.hpp"
#include "nuvik_native/stream.hpp"
#include "nuvikcore/abi.h"
#include "nuvikcore/functions.hpp"
#include "nuvikcore/replies.hpp"

namespace nuvik_native {

using records::wire::Reader;
using records::wire::Writer;

// The opened library and its entries, each looked up by name on first use and kept.
class NativeLibWire {
  public:
    NativeLibWire(void* library, LibraryLocation location)
        : library_(library), location_(std::move(location)) {}

    // Fails with a NativeCallError naming the entry and how the library was opened.
    void* entry(const std::string& name);
    template <class Fn>
    Fn function(const std::string& name) {
        return reinterpret_cast<Fn>(entry(name));
    }
    // The increment and decrement entries of one opaque type, bound on its first handle.
    std::shared_ptr<const HandleType> handle_type(nuvikcore::OpaqueType type);
    const LibraryLocation& location() const { return location_; }

  private:
    void* library_;
    LibraryLocation location_;
    std::map<std::string, void*> entries_;
    std::map<nuvikcore::OpaqueType, std::shared_ptr<const HandleType>> handle_types_;
};

// An argument buffer allocated by the library, grown through its resize entry. Handed over by
// release(); if never handed over it is freed and the counts lent for it are given back.
class ArgumentBuffer final : public records::wire::ByteSink {
  public:
    explicit ArgumentBuffer(NativeLibWire& wire);
    ~ArgumentBuffer() override;
    ArgumentBuffer(const ArgumentBuffer&) = delete;
    ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;

    void append(const std::uint8_t* bytes, std::size_t count) override;
    void lend(const NativeHandle& handle);

    struct Released {
        std::uint8_t* bytes;
        std::int32_t capacity;
        std::int32_t length;
    };
    Released release();

  private:
    NativeLibWire& wire_;
    std::uint8_t* bytes_ = nullptr;
    std::int32_t capacity_ = 0;
    std::int32_t length_ = 0;
    std::vector<NativeHandle> lent_;
};

struct OpenedReply {
    bool end_of_stream = false;
    std::span<const std::uint8_t> payload;
};
// Tells the reply's action apart; errors, panics and unknown actions are thrown.
OpenedReply open_reply(std::span<const std::uint8_t> reply, nuvikcore::ErrorKind errors, bool in_stream);
std::string hex_bytes(std::span<const std::uint8_t> bytes);

class Bridge {
  public:
    Bridge(NativeLibWire& wire, EventLoop& loop);

    NativeLibWire& wire() { return wire_; }
    EventLoop& loop() { return loop_; }

    NativeHandle read_handle(Reader& r, nuvikcore::OpaqueType type);

    // `encode(Writer&)` writes the arguments after the receiver; `decode(Reader&)` reads the value.
    template <class T, class Encode, class Decode>
    Async<T> call_async(std::int32_t id, const NativeHandle* receiver, Encode&& encode, Decode&& decode) {
        Async<T> result;
        try {
            auto errors = info(id).error;
            auto buffer = fill(receiver, encode);
            auto dispatch = wire_.function<NvDispatchAsyncFn>(NV_ENTRY_DISPATCH_ASYNC);
            auto port = PortRegistry::instance().open(
                loop_,
                [result, errors,
                 decode = std::forward<Decode>(decode)](std::vector<std::uint8_t> bytes) mutable {
                    try {
                        auto reply = open_reply(bytes, errors, false);
                        Reader r(reply.payload);
                        if constexpr (std::is_void_v<T>) {
                            decode(r);
                            result.set_value();
                        } else {
                            result.set_value(decode(r));
                        }
                    } catch (...) {
                        result.set_error(std::current_exception());
                    }
                },
                true);
            auto released = buffer->release();
            dispatch(id, port, released.bytes, released.capacity, released.length);
        } catch (...) {
            result.set_error(std::current_exception());
        }
        return result;
    }

    template <class T, class Encode, class Decode>
    T call_sync(std::int32_t id, Encode&& encode, Decode&& decode) {
        NvSyncReply reply{};
        NvFreeSyncReplyFn free_reply = nullptr;
        try {
            auto buffer = fill(nullptr, encode);
            free_reply = wire_.function<NvFreeSyncReplyFn>(NV_ENTRY_FREE_SYNC_REPLY);
            auto dispatch = wire_.function<NvDispatchSyncFn>(NV_ENTRY_DISPATCH_SYNC);
            auto released = buffer->release();
            reply = dispatch(id, released.bytes, released.capacity, released.length);
        } catch (const NativeError&) {
            throw;
        } catch (const NativePanic&) {
            throw;
        } catch (const std::exception& error) {
            throw NativePanic(std::string("EXECUTE_SYNC_ABORT ") + error.what() + " " + kNoStackTrace);
        }
        // Given back whatever the decoding below does.
        struct GiveBack {
            NvFreeSyncReplyFn free;
            NvSyncReply reply;
            ~GiveBack() { free(reply); }
        } give_back{free_reply, reply};
        if (!reply.bytes || reply.length < 0) throw NativePanic("the library gave no reply");
        auto opened =
            open_reply({reply.bytes, static_cast<std::size_t>(reply.length)}, info(id).error, false);
        Reader r(opened.payload);
        return decode(r);
    }

    template <class T, class Decode>
    NativeStream<T> call_stream(std::int32_t id, const NativeHandle& receiver, Decode&& decode) {
        NativeStream<T> stream(std::string(info(id).name));
        auto port = PortRegistry::instance().open(
            loop_,
            [weak = stream.weak(),
             decode = std::forward<Decode>(decode)](std::vector<std::uint8_t> bytes) mutable {
                auto live = weak.lock();
                if (!live) return;  // nobody has it any more; its going closed the channel
                try {
                    auto reply = open_reply(bytes, nuvikcore::ErrorKind::NativeError, true);
                    if (reply.end_of_stream) {
                        live->push_end();
                        return;
                    }
                    Reader r(reply.payload);
                    live->push_item(decode(r));
                } catch (...) {
                    live->push_error(std::current_exception());
                }
            },
            false);
        stream.set_closer([port] { PortRegistry::instance().close(port); });
        auto setup = call_async<void>(
            id, &receiver, [port](Writer& w) { w.string(std::to_string(port)); }, [](Reader&) {});
        // The set-up's own answer is of no interest, but a set-up that failed would leave the
        // stream silent for ever: its error ends the stream.
        setup.on_ready([setup, weak = stream.weak()] {
            if (!setup.has_error()) return;
            if (auto live = weak.lock()) live->push_error(setup.error());
        });
        return stream;
    }

  private:
    static constexpr const char* kNoStackTrace = "(no stack trace)";

    static const nuvikcore::FunctionInfo& info(std::int32_t id);

    template <class Encode>
    std::unique_ptr<ArgumentBuffer> fill(const NativeHandle* receiver, Encode& encode) {
        auto buffer = std::make_unique<ArgumentBuffer>(wire_);
        Writer w(*buffer);
        if (receiver) {
            buffer->lend(*receiver);
            w.u64(receiver->address());
        }
        encode(w);
        return buffer;
    }

    NativeLibWire& wire_;
    EventLoop& loop_;
};

}  // namespace nuvik_native
