#include "nuvik_native/native_lib.hpp"

#include <mutex>

#include "platform.hpp"

namespace nuvik_native {

NativeLib& NativeLib::instance() {
    static NativeLib lib;
    return lib;
}

NativeLib::NativeLib() = default;
// The library itself is never unloaded: objects and threads of it may outlive this.
NativeLib::~NativeLib() = default;

NativeLibApi& NativeLib::api() {
    if (!api_) throw NativeStateError(kNotInitialised);
    return *api_;
}

NativeLibApi& current_api() {
    return NativeLib::instance().api();
}

Async<void> NativeLib::init(EventLoop& loop, const LoadOptions& options) {
    if (api_) return Async<void>::failed(std::make_exception_ptr(NativeStateError(kInitialisedTwice)));
    try {
        auto location = locate_library(options);
        std::string error;
        void* library = platform::open_library(location.target, error);
        if (!library) throw NativeCallError("Failed to load " + location.describe() + ": " + error);
        auto wire = std::make_unique<NativeLibWire>(library, location);

        auto reported = wire->function<NvContentHashFn>(NV_ENTRY_CONTENT_HASH)();
        if (reported != nuvikcore::kContentHash)
            throw NativeStateError("Content hash mismatch: the app expects " +
                                   std::to_string(nuvikcore::kContentHash) + " but the library reports " +
                                   std::to_string(reported) +
                                   "; the app and nuvikcore are out of sync (rebuild both from one tree)");

        auto bridge = std::make_unique<Bridge>(*wire, loop);
        auto api = std::make_unique<NativeLibApi>(*bridge);

        static const NvHostApi host{sizeof(NvHostApi), NV_HOST_API_VERSION, &PortRegistry::post_message,
                                    &PortRegistry::instance(), &PortRegistry::waiting_messages};
        if (!wire->function<NvInitHostFn>(NV_ENTRY_INIT_HOST)(&host))
            throw NativeCallError("The native library refused the host's posting routine");
        auto shutdown = wire->function<NvShutdownFn>(NV_ENTRY_SHUTDOWN);
        static std::once_flag registered;
        std::call_once(registered, [&] { loop.on_shutdown([shutdown] { shutdown(); }); });

        location_ = std::move(location);
        wire_ = std::move(wire);
        bridge_ = std::move(bridge);
        api_ = std::move(api);
    } catch (...) {
        return Async<void>::failed(std::current_exception());
    }
    return api_->initApp();
}

}  // namespace nuvik_native
